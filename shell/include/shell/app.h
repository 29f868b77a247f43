// The running application as seen from any thread: events, exit, windows, managed state, runtime.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "shell/event_sink.h"
#include "shell/window.h"

namespace shell {

class Runtime;
struct PackageInfo;

namespace acl {
class CommandGrantTable;
}

namespace detail {
class AppCore;  // the back end's application object
}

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
  std::expected<void, std::string> build_window(WindowConfig window) const;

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
