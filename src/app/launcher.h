// Start-up: the settings, the shell with the launcher's state, commands and setup hook, and the application
// context built on a thread of its own; then the event loop for the rest of the process.
#pragma once

#include <expected>
#include <string>

#include <shell/app.h>
#include <shell/context.h>

#include "embedded_assets.h"

namespace valdrune {

[[noreturn]] void run();

// Called by the shell once the launcher window exists: starts the local asset server; a failure is left for
// the next command that needs the server to retry.
std::expected<void, std::string> on_setup(shell::AppHandle& app);

// Body of the context thread: builds the application context from the page's assets (throws when it cannot).
shell::Context context_thread_body(config::EmbeddedAssets assets);

}  // namespace valdrune
