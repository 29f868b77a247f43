/*
 * Gives plugins and setup code a handle on the GTK core. Each call either forwards to `AppCore` or
 * posts work to the main thread. A `WindowRef` holds only a label, which is looked up again on
 * use, so closing a window that has already gone does nothing.
 */
#include "gtk/app_core.h"

namespace shell {

WindowRef::WindowRef(std::shared_ptr<detail::AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

void WindowRef::close() const {
  // The core and label are copied into the task so it can run after this ref is gone; if the
  // window closed before the task runs, the lookup finds nothing and the task is skipped.
  core_->post([core = core_, label = label_] {
    if (auto* window = core->find_window(label)) gtk_window_close(window->window);
  });
}

AppHandle::AppHandle(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

void AppHandle::emit(std::string_view event, std::string payload_json) {
  core_->emit({std::string(event), std::move(payload_json), std::nullopt});
}

void AppHandle::exit(int code) const { core_->request_exit(code); }

std::optional<WindowRef> AppHandle::window(std::string_view label) const {
  // Asks the mutex-guarded label set, so any thread may call this; the window may still close
  // right after the ref is returned.
  if (!core_->window_open(label)) return std::nullopt;
  return WindowRef(core_, std::string(label));
}

std::expected<void, std::string> AppHandle::build_window(WindowOptions options) const {
  detail::WindowSpec spec;
  spec.label = std::move(options.label);
  spec.url = std::move(options.url);
  spec.title = std::move(options.title);
  spec.width = options.inner_width;
  spec.height = options.inner_height;
  spec.min_width = options.min_inner_width;
  spec.min_height = options.min_inner_height;
  spec.resizable = options.resizable;
  spec.maximizable = options.maximizable;
  spec.initialization_script = std::move(options.initialization_script);
  spec.borderless_fullscreen = options.borderless_fullscreen;
  return core_->create_window_from_any_thread(std::move(spec));
}

Runtime& AppHandle::runtime() const { return *core_->runtime; }

const PackageInfo& AppHandle::package_info() const { return core_->context.package; }

const acl::CommandGrantTable& AppHandle::grants() const { return *core_->context.grants; }

void* AppHandle::state_by_type(std::type_index type) const {
  auto it = core_->states.find(type);
  // A state type that was never registered ends the process instead of yielding null.
  if (it == core_->states.end()) std::terminate();
  return it->second.get();
}

}  // namespace shell
