// The launcher's command handler: the eight page commands, the five short ones answered at once, the three
// long ones run as tasks on the shell's runtime.
#pragma once

#include <shell/invoke.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"

namespace valdrune {

// True when the call names one of the launcher's commands (it is then answered, now or later); false
// otherwise, so that the shell answers "Command {} not found".
bool dispatch_command(shell::Invoke& invoke);

// The synchronous commands, callable without a page.
// The in-memory settings in their compact JSON form.
std::string get_settings(AppState& state);
std::expected<nlohmann::json, std::string> save_client_settings(AppState& state,
                                                                const ClientSettings& settings);
nlohmann::json cache_info(const DataFolders& folders);
std::expected<nlohmann::json, std::string> local_asset_origin(AppState& state);

}  // namespace valdrune
