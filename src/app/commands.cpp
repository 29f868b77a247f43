/*
 * Maps the page's command names to the launcher's handlers and answers each Invoke. Short commands
 * are answered before dispatch_command returns. Update checks and synchronisation run on the
 * blocking pool and the game start on the task pool. Each of those holds its Invoke through a
 * shared pointer, so it can be answered after dispatch returns.
 */
#include "app/commands.h"

#include <exception>
#include <filesystem>
#include <string_view>

#include <memory>

#include <shell/runtime.h>

#include "base/file_io.h"
#include "game_window/start_game.h"
#include "store/settings_store.h"
#include "sync/report.h"
#include "sync/synchronise.h"
#include "sync/update_check.h"

namespace valdrune {
namespace {

using Answer = std::expected<nlohmann::json, std::string>;

enum class Command {
  get_settings,
  save_client_settings,
  cache_info,
  local_asset_origin,
  exit_client,
  check_client_updates,
  sync_client,
  start_game,
};

// Byte-for-byte comparison with the eight names; the length picks the few candidates.
std::optional<Command> command_named(std::string_view name) {
  switch (name.size()) {
    case 10:
      if (name == "cache_info") return Command::cache_info;
      if (name == "start_game") return Command::start_game;
      break;
    case 11:
      if (name == "sync_client") return Command::sync_client;
      if (name == "exit_client") return Command::exit_client;
      break;
    case 12:
      if (name == "get_settings") return Command::get_settings;
      break;
    case 18:
      if (name == "local_asset_origin") return Command::local_asset_origin;
      break;
    case 20:
      if (name == "save_client_settings") return Command::save_client_settings;
      if (name == "check_client_updates") return Command::check_client_updates;
      break;
  }
  return std::nullopt;
}

// The exception's text, prefixed so the page can tell a task's failure from a command's own error.
std::string task_failure(const std::exception& failure) {
  return std::string("task failed: ") + failure.what();
}

// The call moves into the task; std::function needs something it can copy.
using SharedCall = std::shared_ptr<shell::Invoke>;

// The whole body waits on disk and network, so it runs on the blocking pool: no task worker and no web view
// waits for it.
void run_sync_task(SharedCall call, bool download) {
  shell::AppHandle app = call->app();
  app.runtime().spawn_blocking([call, app, download]() mutable {
    try {
      auto& state = call->state<AppState>();
      // The lock is released at the end of this statement, before any network work, so other
      // commands can still read or save settings.
      std::string manifest_url = state.settings.lock()->manifest_url;
      // `download` is true for sync_client and false for check_client_updates.
      auto report = download ? sync::sync_client_files(app, manifest_url, state.folders)
                             : sync::check_updates(app, manifest_url, state.folders);
      if (!report) {
        call->reject(std::move(report.error()));
      } else {
        call->resolve_json_text(sync::to_json(*report));
      }
    } catch (const std::exception& failure) {
      call->reject(task_failure(failure));
    }
  });
}

void run_start_game(SharedCall call) {
  shell::AppHandle app = call->app();
  // The answer comes from the callback given to start_game, which may run after this lambda
  // returns. The callback captures the shared call, which keeps the Invoke alive until then.
  app.runtime().spawn([call, app]() mutable {
    try {
      start_game(app, call->state<AppState>(), [call](std::expected<void, std::string> started) {
        if (started) {
          call->resolve(nullptr);
        } else {
          call->reject(std::move(started.error()));
        }
      });
    } catch (const std::exception& failure) {
      call->reject(task_failure(failure));
    }
  });
}

}  // namespace

// copy() takes a snapshot under the lock, so the JSON is written without holding it.
std::string get_settings(AppState& state) { return settings_to_json(state.settings.copy()); }

std::expected<nlohmann::json, std::string> save_client_settings(AppState& state,
                                                                const ClientSettings& settings) {
  // The file first: memory changes only once the file holds the new settings.
  if (auto saved = save_settings(state.folders, settings); !saved)
    return std::unexpected(std::move(saved.error()));
  *state.settings.lock() = settings;
  // Success is answered with JSON null.
  return nullptr;
}

nlohmann::json cache_info(const DataFolders& folders) {
  auto dir = public_cache_dir(folders);
  std::error_code ignored;
  // An error while checking the folder is ignored and reports "exists" as false.
  return {{"cache_dir", path_to_utf8(dir)}, {"exists", std::filesystem::is_directory(dir, ignored)}};
}

std::expected<nlohmann::json, std::string> local_asset_origin(AppState& state) {
  auto port = ensure_local_server(state);
  if (!port) return std::unexpected(std::move(port.error()));
  return local_asset_origin_text(*port);
}

bool dispatch_command(shell::Invoke& invoke) {
  auto command = command_named(invoke.command());
  // An unknown name returns false and leaves `invoke` unanswered for the shell.
  if (!command) return false;
  switch (*command) {
    case Command::get_settings:
      invoke.resolve_json_text(get_settings(invoke.state<AppState>()));
      break;
    case Command::save_client_settings: {
      auto& state = invoke.state<AppState>();
      // A bad "settings" argument is rejected before the file or the memory copy is touched.
      auto settings = invoke.arg<ClientSettings>("settings", settings_from_value);
      if (!settings) {
        invoke.reject(std::move(settings.error()));
        break;
      }
      invoke.answer(save_client_settings(state, *settings));
      break;
    }
    case Command::cache_info:
      invoke.resolve(cache_info(invoke.state<AppState>().folders));
      break;
    case Command::local_asset_origin:
      invoke.answer(local_asset_origin(invoke.state<AppState>()));
      break;
    case Command::exit_client:
      invoke.app().exit(0);
      invoke.resolve(nullptr);
      break;
    case Command::check_client_updates:
      // `invoke` is moved from here, so it must not be used after this; the task answers the moved
      // call.
      run_sync_task(std::make_shared<shell::Invoke>(std::move(invoke)), false);
      break;
    case Command::sync_client:
      run_sync_task(std::make_shared<shell::Invoke>(std::move(invoke)), true);
      break;
    case Command::start_game:
      run_start_game(std::make_shared<shell::Invoke>(std::move(invoke)));
      break;
  }
  // True also for the three task commands, whose answers are still pending.
  return true;
}

}  // namespace valdrune
