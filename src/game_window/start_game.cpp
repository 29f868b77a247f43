/*
 * Opens the game page in the window labelled `game`. It reads a copy of the settings, makes sure
 * the local asset server runs, checks the game URL and builds the start-up script and the window
 * options. When no game window is open, the window is built at once. Otherwise the old one is told
 * to close and the build waits 200 ms on a runtime timer. Each path calls `done` exactly once:
 * with an error from the server or URL step, or with the result of building the window.
 */
#include "game_window/start_game.h"

#include <chrono>
#include <memory>

#include <fmt/format.h>
#include <shell/coroutine.h>

#include "base/text.h"
#include "game_window/client_script.h"
#include "json/writer.h"
#include "url/url.h"

namespace valdrune {
namespace {

constexpr auto close_grace = std::chrono::milliseconds(200);
constexpr double min_inner_width = 1024;
constexpr double min_inner_height = 700;

}  // namespace

std::expected<std::string, std::string> parse_game_url(const std::string& game_url) {
  // Trimming comes before the empty check, so an address of only white space (Unicode included)
  // counts as empty. The error message shows the trimmed text.
  std::string trimmed(trim_unicode_white_space(game_url));
  if (trimmed.empty()) return std::unexpected("Spiel-URL ist leer.");
  // Any scheme that parses is accepted; the game page may live anywhere.
  auto parsed = url::parse(trimmed);
  if (!parsed) return std::unexpected(fmt::format("Ungültige Spiel-URL ({}): {}", trimmed, parsed.error()));
  // The parser's href is returned rather than the text as typed, so the window gets the normalised
  // address.
  return std::move(parsed->href);
}

shell::WindowConfig game_window_options(const ClientSettings& settings, std::string url, std::string script) {
  shell::WindowConfig options;
  options.label = "game";
  options.url = {shell::WindowUrl::Kind::external, std::move(url)};
  options.title = "Valdrune";
  options.width = settings.window_width;
  options.height = settings.window_height;
  options.min_width = min_inner_width;
  options.min_height = min_inner_height;
  options.resizable = true;
  options.maximizable = true;
  options.initialization_script = std::move(script);
  options.borderless_fullscreen = settings.fullscreen;
  return options;
}

void start_game(shell::AppHandle app, AppState& state, GameStarted done) {
  // One copy serves the whole call, so the URL, script and options all come from the same
  // settings.
  ClientSettings settings = state.settings.copy();
  auto port = ensure_local_server(state);
  if (!port) return done(std::unexpected(std::move(port.error())));
  std::string origin = local_asset_origin_text(*port);
  auto url = parse_game_url(settings.game_url);
  if (!url) return done(std::unexpected(std::move(url.error())));

  std::string origin_json;
  // The origin is quoted as a JSON string so it lands in the script as a string literal.
  json::append_string(origin_json, origin);
  std::string script =
      client_init_script(origin_json, settings_to_json(settings), settings.master_volume, settings.sfx_volume,
                         settings.music_volume, settings.graphics_level);
  // Everything is captured by value because the build may run after this call returns, from the
  // timer. The lambda is mutable because options and `done` are moved out when it runs.
  auto build = [app, options = game_window_options(settings, std::move(*url), std::move(script)),
                done = std::move(done)]() mutable {
    // Also runs from a timer on the runtime's thread, where nothing may escape.
    std::expected<void, std::string> built;
    try {
      built = app.build_window(std::move(options));
    } catch (const std::exception& failure) {
      built = std::unexpected(failure.what());
    }
    if (!built)
      return done(
          std::unexpected(fmt::format("Spiel-Fenster konnte nicht geöffnet werden: {}", built.error())));
    done({});
  };

  auto open = app.window("game");
  if (!open) return build();
  open->close();
  // The timer's shared pointer is captured by its own handler, keeping it alive until the wait
  // ends. The error code is ignored, so the build also runs if the wait is cancelled.
  auto timer = std::make_shared<asio::steady_timer>(shell::timer(app.runtime()));
  timer->expires_after(close_grace);
  timer->async_wait([timer, build = std::move(build)](const std::error_code&) mutable { build(); });
}

}  // namespace valdrune
