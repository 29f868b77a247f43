/* Preloaded into the launcher to make its local asset server fail to bind: while the file named by
 * VRN_E2E_BIND_FAIL_FLAG exists, bind() to an IPv4 127.0.0.1 address fails with EADDRNOTAVAIL. Removing the
 * file lets later binds through, so a test can show that a later command retries the start. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

int bind(int fd, const struct sockaddr *addr, socklen_t len) {
    static int (*real_bind)(int, const struct sockaddr *, socklen_t);
    if (!real_bind) real_bind = (int (*)(int, const struct sockaddr *, socklen_t))dlsym(RTLD_NEXT, "bind");
    const char *flag = getenv("VRN_E2E_BIND_FAIL_FLAG");
    if (flag && addr && len >= (socklen_t)sizeof(struct sockaddr_in) && addr->sa_family == AF_INET) {
        const struct sockaddr_in *in = (const struct sockaddr_in *)addr;
        if (in->sin_addr.s_addr == htonl(INADDR_LOOPBACK) && access(flag, F_OK) == 0) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
    }
    return real_bind(fd, addr, len);
}
