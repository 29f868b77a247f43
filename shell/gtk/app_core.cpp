#include "gtk/app_core.h"

#include <future>

#include <nlohmann/json.hpp>

namespace shell::detail {

void AppCore::post(std::function<void()> fn) {
  // The idle source owns this heap copy: its destroy notify deletes it after the single run
  // (`G_SOURCE_REMOVE`), or when the source is removed without running.
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void AppCore::emit(PendingEvent event) {
  // Events with a bad name or a payload that is not JSON are dropped without notice; a flush is
  // posted only when `push` returns true.
  if (!valid_event_name(event.name) || !nlohmann::json::accept(event.payload_json)) return;
  if (events_.push(std::move(event))) post([this] { flush_events(); });
}

void AppCore::flush_events() {
  auto events = events_.take();
  if (events.empty()) return;
  for (auto& [label, window] : windows_) {
    // Each window gets its own script built from the same batch; an empty script means nothing is
    // meant for that window.
    auto script = delivery_script(events, label);
    if (script.empty()) continue;
    webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

void AppCore::request_exit(int code) {
  post([this, code] {
    // Checked on the main thread, so if exit is requested twice the first code is kept.
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    gtk_main_quit();
  });
}

int AppCore::run_loop() {
  // The loop is skipped when exit was already decided before it started.
  if (!exiting_) gtk_main();
  // Tear the windows down so their web processes end with us.
  for (auto* window : all_windows()) gtk_widget_destroy(GTK_WIDGET(window->window));
  return exit_code_;
}

std::expected<void, std::string> AppCore::create_window_from_any_thread(WindowSpec spec) {
  if (on_main_thread()) return create_window(spec);
  std::promise<std::expected<void, std::string>> done;
  auto result = done.get_future();
  // `spec` and `done` are captured by reference; the caller waits in `result.get()` until the task
  // has set the value, so both outlive the task.
  post([this, &spec, &done] { done.set_value(create_window(spec)); });
  return result.get();
}

WebWindow* AppCore::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<WebWindow*> AppCore::all_windows() {
  std::vector<WebWindow*> out;
  for (auto& [label, window] : windows_) out.push_back(window.get());
  return out;
}

bool AppCore::window_open(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

void AppCore::window_destroyed(const std::string& label) {
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(label);
  }
  windows_.erase(label);
  if (windows_.empty() && !exiting_) {
    exiting_ = true;
    exit_code_ = 0;
    gtk_main_quit();
  }
}

}  // namespace shell::detail
