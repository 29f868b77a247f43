// The launcher's one long-lived shared object: the data folders, the settings in force and the slot of the
// local asset server.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/locked.h"
#include "local_server/server.h"
#include "settings/settings.h"
#include "store/data_folders.h"

namespace valdrune {

using local_server::LocalServer;

struct AppState {
  AppState(DataFolders data_folders, ClientSettings initial_settings)
      : folders(std::move(data_folders)), settings(std::move(initial_settings)) {}

  // Found once at start-up; every command works in these.
  const DataFolders folders;

  // Empty until ensure_local_server records a started server; never emptied again.
  Locked<std::optional<LocalServer>> server;
  // Copied out or replaced whole; never held across file or network work.
  Locked<ClientSettings> settings;
};

using LocalServerStarter = std::function<std::expected<LocalServer, std::string>()>;

// The port of the local asset server, started on first use with start_local_server on the public cache
// folder of the state's data folders. The server lock is held across the start, so of concurrent first
// callers exactly one starts it. A failed start records nothing and gives its error text unchanged; the next
// call tries again.
std::expected<std::uint16_t, std::string> ensure_local_server(AppState& state);
// The same with another start function, so that tests can make the start fail.
std::expected<std::uint16_t, std::string> ensure_local_server(AppState& state,
                                                              const LocalServerStarter& start);

// "http://127.0.0.1:<port>", the origin the game page loads its files from.
std::string local_asset_origin_text(std::uint16_t port);

}  // namespace valdrune
