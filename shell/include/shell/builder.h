// Building and running the application.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/plugin.h"

namespace shell {

// Called once on the main thread after the configured windows exist, before the event loop runs. An error is
// fatal.
using SetupHook = std::function<std::expected<void, std::string>(AppHandle&)>;

class App;

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  // Puts one value of type T under the shell's state management, reachable through AppHandle::state<T>() and
  // Invoke::state<T>(). A second state of the same type is a fatal error.
  template <class T>
  Builder& manage(T state) {
    return manage_erased(typeid(T), std::make_shared<T>(std::move(state)));
  }
  // The same for a state made in place, such as one holding locks that cannot move.
  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    return manage_erased(typeid(T), std::move(state));
  }
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Starts the toolkit and the runtime and registers the built-in plug-ins (event, window, app, path,
  // webview). Fails with a description when there is no display or the context lacks its grant table or
  // its asset table.
  std::expected<App, std::string> build(Context context);

 private:
  Builder& manage_erased(std::type_index type, std::shared_ptr<void> state);
  std::vector<Plugin> plugins_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  CommandHandler handler_;
  SetupHook setup_;
};

class App {
 public:
  AppHandle handle() const;
  // Creates the configured windows, calls the setup hook and runs the event loop until an exit is requested
  // or the last window has closed (code 0); then ends the process with the code. Main thread only.
  [[noreturn]] void run();

 private:
  friend class Builder;
  explicit App(std::shared_ptr<detail::AppCore> core);
  std::shared_ptr<detail::AppCore> core_;
};

// Writes the message to stderr and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace shell
