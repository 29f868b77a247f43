/*
 * Starts the launcher. It finds the data folders and settings, then registers the opener plug-in,
 * the shared AppState, the command handler and the setup hook with the shell builder. The
 * application context is built on a separate pthread with an 8 MiB stack. The app is then built
 * from it and run. A context that fails to build ends the process with exit code 101.
 */
#include "app/launcher.h"

#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include <shell/builder.h>
#include <shell/opener.h>

#include "app/app_state.h"
#include "app/commands.h"
#include "app_context.h"
#include "store/settings_store.h"

namespace valdrune {
namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

struct ContextThread {
  config::EmbeddedAssets assets;
  // Empty until the thread body returns a context; it stays empty when the body throws.
  std::optional<shell::Context> context;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextThread*>(arg);
  // The catch keeps exceptions from leaving the thread's start routine and turns every failure
  // into an empty context.
  try {
    job->context = context_thread_body(std::move(job->assets));
  } catch (...) {
    // Leaves `context` empty: run reports the failed build.
  }
  return nullptr;
}

// std::thread cannot choose its stack size; the platform's thread attributes can.
shell::Context build_context_on_own_thread(config::EmbeddedAssets assets) {
  // The thread gets a pointer to this local, which stays valid because the thread is joined before
  // the function returns.
  ContextThread job{std::move(assets), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  // The && means the thread is created only after the stack size was accepted.
  bool started = pthread_attr_setstacksize(&attributes, context_thread_stack) == 0 &&
                 pthread_create(&thread, &attributes, context_thread_main, &job) == 0;
  // Destroying the attributes after creation does not affect a thread already running.
  pthread_attr_destroy(&attributes);
  if (!started) shell::fatal("unable to create thread with 8MiB stack");
  pthread_setname_np(thread, "app-context");
  // This blocks until the context is built, so start-up stays sequential.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("error: the generated application context failed during its creation\n", stderr);
    // _Exit ends the process at once, without running atexit handlers or static destructors.
    std::_Exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

shell::Context context_thread_body(config::EmbeddedAssets assets) {
  return config::build_app_context(std::move(assets));
}

std::expected<void, std::string> on_setup(shell::AppHandle& app) {
  (void)ensure_local_server(app.state<AppState>());  // a later command retries
  return {};
}

void run() {
  // The only place that asks the system where the data folders are.
  DataFolders folders = find_data_folders();
  ClientSettings settings = load_settings(folders);
  shell::Builder builder;
  builder.plugin(shell::opener::plugin());
  builder.manage(std::make_shared<AppState>(std::move(folders), std::move(settings)));
  builder.invoke_handler(dispatch_command);
  builder.setup(on_setup);
  shell::Context context = build_context_on_own_thread(config::embedded_assets());
  auto app = builder.build(std::move(context));
  if (!app) shell::fatal("error while running the application: " + app.error());
  app->run();
}

}  // namespace valdrune
