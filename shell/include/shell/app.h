// The running application as seen from any thread: events, exit, windows, managed state, runtime.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "shell/acl.h"
#include "shell/event_sink.h"

namespace shell {

class Runtime;
struct PackageInfo;

namespace detail {
class AppCore;  // the back end's application object
}

// What a window built at run time shows: a page of the application (a path such as "index.html") or an
// external URL, loaded as given.
struct WindowUrl {
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string value = "index.html";
};

// A window built at run time. Sizes are logical pixels.
struct WindowOptions {
  std::string label;
  WindowUrl url;
  std::string title;
  double inner_width = 800;
  double inner_height = 600;
  std::optional<double> min_inner_width;
  std::optional<double> min_inner_height;
  bool resizable = true;
  bool maximizable = true;
  // Runs in the main frame only, at the start of every document the window loads (reloads and navigations
  // too), before the document's own scripts, whatever its origin; after the shell's own scripts.
  std::string initialization_script;
  // Borderless fullscreen over the monitor the window opens on.
  bool borderless_fullscreen = false;
};

// A window found by label. Holding it does not keep the window open.
class WindowRef {
 public:
  const std::string& label() const { return label_; }
  // Asks the window to close, as when the player closes it. Any thread; returns at once. Nothing happens when
  // the window has gone meanwhile.
  void close() const;

 private:
  friend class AppHandle;
  WindowRef(std::shared_ptr<detail::AppCore> core, std::string label);
  std::shared_ptr<detail::AppCore> core_;
  std::string label_;
};

// A handle to the application; cheap to copy, usable from any thread.
class AppHandle : public EventSink {
 public:
  AppHandle() = default;  // empty: only for tests of code that never reaches the application
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);

  // Delivers the event to every page, in the order emitted (posted to the main thread; failures dropped).
  void emit(std::string_view event, std::string payload_json) override;
  // Ends the event loop; the process then exits with `code`. Any thread.
  void exit(int code) const;
  // The open window with this label, if any. Any thread.
  std::optional<WindowRef> window(std::string_view label) const;
  // Builds and shows a window; returns when it exists. Any thread (work runs on the main thread). Error
  // texts: "a window with label `{}` already exists", "invalid window label `{}`".
  std::expected<void, std::string> build_window(WindowOptions options) const;

  Runtime& runtime() const;
  const PackageInfo& package_info() const;
  const acl::CommandGrantTable& grants() const;

  // The managed state of type T (Builder::manage); std::terminate when none: a defect of the program.
  template <class T>
  T& state() const {
    return *static_cast<T*>(state_by_type(typeid(T)));
  }

 private:
  void* state_by_type(std::type_index type) const;
  std::shared_ptr<detail::AppCore> core_;
};

}  // namespace shell
