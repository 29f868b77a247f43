/*
 * Runs the GTK application object: any thread hands work to the main loop through post, and GLib
 * runs each posted function once on an idle source. Emitted events are checked, queued, and
 * flushed as one script per window, evaluated in the bridge's script world. An exit request, or
 * the destruction of the last window, sets exiting_ and quits gtk_main; run_loop then destroys the
 * remaining windows and returns the exit code. windows_ is used on the main thread, while labels_
 * mirrors the open labels under a mutex so that window_open can be asked from any thread.
 */
#include "gtk/gtk_app.h"

#include <future>

#include <nlohmann/json.hpp>

#include "src/label.h"

namespace shell::detail {

void GtkApp::post(std::function<void()> fn) {
  // The function is moved to the heap so it outlives this call; the destroy notify passed below
  // deletes it once the source is removed.
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source after the first call makes each posted function run exactly once.
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::emit(PendingEvent event) {
  // Events with an invalid name or a payload that is not valid JSON are dropped silently and never
  // reach a page.
  if (!valid_label(event.name) || !nlohmann::json::accept(event.payload_json)) return;
  // A flush is posted only when push returns true.
  if (events_.push(std::move(event))) post([this] { flush_events(); });
}

void GtkApp::flush_events() {
  auto events = events_.take();
  if (events.empty()) return;
  for (auto& [label, window] : windows_) {
    auto script = delivery_script(events, label);
    // An empty script is skipped rather than evaluated in that window.
    if (script.empty()) continue;
    webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()),
                                        bridge_world_name, nullptr, nullptr, nullptr, nullptr);
  }
}

void GtkApp::request_exit(int code) {
  post([this, code] {
    // A later request, or one made after the last window closed, keeps the first exit code and
    // does not quit twice.
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code;
    gtk_main_quit();
  });
}

int GtkApp::run_loop() {
  // If an exit was decided before the loop started, gtk_main is never entered.
  if (!exiting_) gtk_main();
  // Tear the windows down so their web processes end with us.
  for (auto* window : all_windows()) gtk_widget_destroy(GTK_WIDGET(window->window));
  return exit_code_;
}

std::expected<void, std::string> GtkApp::create_window_from_any_thread(WindowConfig window) {
  // Posting and then waiting on the main thread would block forever, because the task could run
  // only after this call returns.
  if (on_main_thread()) return create_window(window);
  std::promise<std::expected<void, std::string>> done;
  auto result = done.get_future();
  // window and done are captured by reference; this frame stays alive until set_value because
  // result.get() waits for it.
  post([this, &window, &done] { done.set_value(create_window(window)); });
  return result.get();
}

void GtkApp::close_window(std::string label) {
  post([this, label = std::move(label)] {
    // The window may already be gone when the task runs; then nothing happens.
    if (auto* window = find_window(label)) gtk_window_close(window->window);
  });
}

std::expected<void, std::string> GtkApp::build_window(WindowConfig window) {
  return create_window_from_any_thread(std::move(window));
}

void* GtkApp::state(std::type_index type) const {
  auto it = states.find(type);
  return it == states.end() ? nullptr : it->second.get();
}

WebWindow* GtkApp::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<WebWindow*> GtkApp::all_windows() {
  std::vector<WebWindow*> out;
  for (auto& [label, window] : windows_) out.push_back(window.get());
  return out;
}

bool GtkApp::window_open(std::string_view label) const {
  std::lock_guard lock(labels_mutex_);
  return labels_.contains(label);
}

void GtkApp::window_destroyed(const std::string& label) {
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(label);
  }
  windows_.erase(label);
  // Closing the last window ends the loop with code 0, unless an exit was already requested.
  if (windows_.empty() && !exiting_) {
    exiting_ = true;
    exit_code_ = 0;
    gtk_main_quit();
  }
}

}  // namespace shell::detail
