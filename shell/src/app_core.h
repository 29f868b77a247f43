// What the public handles need from a back end's application object.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <typeindex>

#include "shell/app.h"
#include "shell/context.h"
#include "src/event_queue.h"

namespace shell::detail {

class AppCore {
 public:
  virtual ~AppCore() = default;
  virtual void emit(PendingEvent event) = 0;
  virtual void request_exit(int code) = 0;
  virtual bool window_open(std::string_view label) const = 0;
  virtual void close_window(std::string label) = 0;
  virtual std::expected<void, std::string> build_window(WindowConfig window) = 0;
  virtual Runtime& runtime() = 0;
  virtual const PackageInfo& package() const = 0;
  virtual const acl::CommandGrantTable& grants() const = 0;
  // Creates the configured windows, calls the setup hook, runs the event loop, ends the process.
  [[noreturn]] virtual void run() = 0;
  // nullptr when no state of that type is managed.
  virtual void* state(std::type_index type) const = 0;
};

}  // namespace shell::detail
