/*
 * Thin public handles over a shared back-end application object. WindowRef, AppHandle and App each
 * hold a shared_ptr to it and forward every call, so all copies of a handle drive the same
 * application. App::handle hands out AppHandles, and App::run gives control to the back end for
 * good.
 */
#include "src/app_core.h"

#include "shell/builder.h"

#include <exception>
#include <utility>

namespace shell {

WindowRef::WindowRef(std::shared_ptr<detail::AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

void WindowRef::close() const { core_->close_window(label_); }

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

void AppHandle::emit(std::string_view event, std::string payload_json) {
  core_->emit({std::string(event), std::move(payload_json), std::nullopt});
}

void AppHandle::exit(int code) const { core_->request_exit(code); }

// The check holds only at this moment; the returned ref keeps just the core and the label.
std::optional<WindowRef> AppHandle::window(std::string_view label) const {
  if (!core_->window_open(label)) return std::nullopt;
  return WindowRef(core_, std::string(label));
}

std::expected<void, std::string> AppHandle::build_window(WindowConfig window) const {
  return core_->build_window(std::move(window));
}

Runtime& AppHandle::runtime() const { return core_->runtime(); }

const PackageInfo& AppHandle::package_info() const { return core_->package(); }

const acl::CommandGrantTable& AppHandle::grants() const { return core_->grants(); }

void* AppHandle::state_by_type(std::type_index type) const {
  void* state = core_->state(type);
  // Asking for a state type that was never managed ends the process instead of returning null.
  if (!state) std::terminate();
  return state;
}

App::App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

AppHandle App::handle() const { return AppHandle(core_); }

void App::run() {
  core_->run();
  std::unreachable();  // the back end ends the process
}

}  // namespace shell
