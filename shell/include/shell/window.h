// The one record of a window: what the configuration lists and what AppHandle::build_window builds at run
// time.
#pragma once

#include <optional>
#include <string>

namespace shell {

// What a window shows: a page of the application (a path such as "index.html", served as "/index.html" on
// app://localhost/) or an external URL, loaded as given.
struct WindowUrl {
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string value = "index.html";
};

// Sizes and positions are logical (device-independent) pixels; width and height are the inner size.
struct WindowConfig {
  std::string label;
  WindowUrl url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x;  // position of the outer window; ignored when `center` is set
  std::optional<double> y;
  std::optional<double> min_width;  // limits of the inner size; none when unset
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool center = false;
  // For a configured window: created by the shell when the event loop starts, before the setup hook.
  bool create = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;  // takes the keyboard focus when shown
  bool fullscreen = false;
  bool maximized = false;
  // Borderless fullscreen over the monitor the window opens on.
  bool borderless_fullscreen = false;
  // Runs in the main frame only, at the start of every document the window loads (reloads and navigations
  // too), before the document's own scripts, whatever its origin; after the shell's own scripts.
  std::string initialization_script;
};

}  // namespace shell
