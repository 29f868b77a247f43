// The command that opens the game page in the window `game`, replacing an open one.
#pragma once

#include <expected>
#include <string>

#include <functional>

#include <shell/app.h>
#include <shell/window.h>

#include "app/app_state.h"

namespace valdrune {

using GameStarted = std::function<void(std::expected<void, std::string>)>;

// Runs on the shell's runtime; calls `done` once the new window exists, or with the reason it does not. An
// open game window is asked to close first, and the new one built 200 ms later on a timer, holding no worker.
void start_game(shell::AppHandle app, AppState& state, GameStarted done);

// The trimmed game address parsed as an absolute URL (any scheme), in its normalised form; or
// "Spiel-URL ist leer." / "Ungültige Spiel-URL ({}): {}".
std::expected<std::string, std::string> parse_game_url(const std::string& game_url);

// The options of the game window for these settings and start-up script.
shell::WindowConfig game_window_options(const ClientSettings& settings, std::string url, std::string script);

}  // namespace valdrune
