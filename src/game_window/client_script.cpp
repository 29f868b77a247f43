/*
 * Builds the JavaScript that the game window runs before each page, by filling one template with
 * the asset origin, the settings object, the three volumes, the graphics level and the viewport
 * rules. The script sets `window.__VRN_CLIENT`, whose `exitApp` asks the shell core for
 * `exit_client` and falls back to `window.close()`. It clamps each volume into 0..1 and stores the
 * raw values and their products with the master volume in localStorage. It then injects a style
 * element built from the rules. Each block is wrapped in its own try, so one failure does not stop
 * the others.
 */
#include "game_window/client_script.h"

#include <cmath>

#include <fmt/format.h>

#include "json/writer.h"

namespace valdrune {
namespace {

// The rules that make the game page fill the window; joined with nothing between them.
constexpr std::string_view viewport_rules =
    "html,body{width:100%!important;height:100%!important;margin:0!important;padding:0!important;"
    "overflow:hidden!important;}"
    "#game-container,#ui-layer{left:0!important;top:0!important;right:0!important;bottom:0!important;"
    "width:100%!important;height:100%!important;max-width:100%!important;max-height:100%!important;"
    "box-sizing:border-box!important;}"
    ".xbq-logo{top:0!important;transform:translateX(-50%)!important;}"
    ".xbq-logo img{height:132px!important;max-width:100%!important;margin:0!important;"
    "object-position:top center!important;}"
    ".xbq-bottom-bar{left:0!important;right:0!important;width:auto!important;max-width:100%!important;"
    "box-sizing:border-box!important;}"
    ".xbq-menu-bar{max-width:calc(100% - 12px)!important;box-sizing:border-box!important;}"
    ".hud-right-group{margin-right:12px!important;}";

// {0} origin, {1} settings, {2} master, {3} sfx, {4} music, {5} graphics level, {6} style rules (JSON
// string).
constexpr std::string_view script_template = R"JS((function () {{
  window.__VRN_CLIENT = {{
    localAssetOrigin: {0},
    settings: {1},
    preferLocalModels: true,
    exitApp: async function () {{
      try {{
        var shell = window.__SHELL__;
        if (shell && shell.core && typeof shell.core.invoke === "function") {{
          await shell.core.invoke("exit_client");
          return;
        }}
      }} catch (e) {{}}
      try {{
        window.close();
      }} catch (e) {{}}
    }}
  }};
  try {{
    var clamp = function (v) {{
      v = Number(v);
      if (!v) v = 0;
      return Math.min(1, Math.max(0, v));
    }};
    var m = clamp({2});
    var s = clamp({3});
    var u = clamp({4});
    var music = m * u;
    var sfx = m * s;
    var muted = music <= 0.0001 ? "1" : "0";
    localStorage.setItem("vrn_client_master_volume", String(m));
    localStorage.setItem("vrn_client_sfx_volume", String(s));
    localStorage.setItem("vrn_client_music_volume", String(u));
    localStorage.setItem("vrn_client_graphics_level", String({5}));
    localStorage.setItem("arena_music_volume", String(music));
    localStorage.setItem("arena_sfx_volume", String(sfx));
    localStorage.setItem("arena_volume", String(music));
    localStorage.setItem("arena_sound_muted", muted);
    localStorage.setItem("lager_bgm_muted", muted);
  }} catch (e) {{}}
  try {{
    var root = document.documentElement;
    root.classList.remove("vrn-desktop-client");
    try {{
      delete window.__VRN_CLIENT_MATCH_BROWSER_FOV;
    }} catch (e) {{}}
    window.__VRN_CLIENT_ARENA_USE_CONTAINER_SIZE = true;
    window.__VRN_CLIENT_ARENA_PILLARBOX = true;
    var style = document.createElement("style");
    style.setAttribute("data-vrn-client-viewport", "1");
    style.textContent = {6};
    (document.head || root).appendChild(style);
  }} catch (e) {{}}
}})();
)JS";

}  // namespace

std::string plain_decimal(float value) {
  // Settings files may hold values that narrow to infinity; keep the script valid, the clamp handles them.
  if (std::isnan(value)) return "NaN";
  // In the script, clamp turns NaN into 0 (`Number(NaN)` is falsy), "Infinity" into 1 through
  // `Math.min`, and "-Infinity" into 0 through `Math.max`.
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return json::plain_notation(value);
}

std::string client_init_script(std::string_view origin_json, std::string_view settings_json,
                               float master_volume, float sfx_volume, float music_volume,
                               std::uint8_t graphics_level) {
  // The rules are written as a JSON string, which is also a valid JavaScript string literal. That
  // lets them drop in as the right-hand side of `style.textContent = {6}`, with any quote or
  // backslash escaped.
  std::string rules;
  json::append_string(rules, viewport_rules);
  // The template's literal braces are doubled because fmt reads single braces as fields, and it is
  // checked at run time. For master 0.5, music 0.4 and sfx 1, the script stores arena_music_volume
  // 0.2 and arena_sfx_volume 0.5. Both mute flags become "1" only when the music product is at
  // most 0.0001.
  return fmt::format(fmt::runtime(script_template), origin_json, settings_json, plain_decimal(master_volume),
                     plain_decimal(sfx_volume), plain_decimal(music_volume), graphics_level, rules);
}

}  // namespace valdrune
