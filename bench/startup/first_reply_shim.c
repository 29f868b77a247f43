/* Preloaded into a shell program by bench/startup.sh: writes the CLOCK_MONOTONIC time (nanoseconds) of the
 * first answer the bridge gives a page, that is the end of the page's first command call, to the file named by
 * VRN_BENCH_REPLY_FILE, then passes the call on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef void (*return_value_fn)(void *reply, void *value);

void webkit_script_message_reply_return_value(void *reply, void *value) {
    static return_value_fn real;
    static int seen;
    if (!real) *(void **)&real = dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value");
    if (!seen) {
        seen = 1;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const char *path = getenv("VRN_BENCH_REPLY_FILE");
        FILE *f = path ? fopen(path, "w") : NULL;
        if (f) {
            fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
            fclose(f);
        }
    }
    real(reply, value);
}
