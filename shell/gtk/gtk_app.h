// The back end's application object: owns the windows (main thread), the runtime, the event queue and the
// configuration; reached by the public handles through a shared pointer.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/builder.h"
#include "shell/runtime.h"
#include "src/app_core.h"
#include "src/bridge.h"
#include "src/event_queue.h"

namespace shell::detail {

// The script world of the shell's own in every page: its bridge half runs there, out of page code's reach.
inline constexpr const char* bridge_world_name = "shell-bridge";

struct WebWindow {
  WebWindow(std::string label_, bool app_pages) : label(label_), document(std::move(label_), app_pages) {}
  std::string label;
  BridgeDocument document;  // the main frame's, as the load events describe it
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, minimized = false;
};

class GtkApp final : public AppCore {
 public:
  Context context;
  std::map<std::string, Plugin, std::less<>> plugins;
  std::map<std::type_index, std::shared_ptr<void>> states;
  CommandHandler handler;
  SetupHook setup;
  std::unique_ptr<Runtime> runtime_pool;
  std::thread::id main_thread;
  std::weak_ptr<GtkApp> self;

  ~GtkApp() override = default;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }
  // Queues fn on the main loop (never runs it in the calling thread).
  void post(std::function<void()> fn);
  AppHandle handle() { return AppHandle(self.lock()); }

  void emit(PendingEvent event) override;
  void request_exit(int code) override;
  void close_window(std::string label) override;
  std::expected<void, std::string> build_window(WindowConfig window) override;
  Runtime& runtime() override { return *runtime_pool; }
  const PackageInfo& package() const override { return context.package; }
  const acl::CommandGrantTable& grants() const override { return *context.grants; }
  void* state(std::type_index type) const override;

  // Main thread. Errors: label in use or invalid.
  std::expected<void, std::string> create_window(const WindowConfig& window);
  // Any thread: runs create_window on the main thread and waits for it.
  std::expected<void, std::string> create_window_from_any_thread(WindowConfig window);
  // Main thread.
  WebWindow* find_window(std::string_view label);
  std::vector<WebWindow*> all_windows();
  // Any thread.
  bool window_open(std::string_view label) const override;

  // Called by a window's destroy handler.
  void window_destroyed(const std::string& label);
  [[noreturn]] void run() override;
  // Runs the event loop; returns the exit code.
  int run_loop();

 private:
  void flush_events();

  EventQueue events_;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;
  bool exiting_ = false;  // main thread
  int exit_code_ = 0;
};

// The built-in plug-ins.
Plugin event_plugin(GtkApp& core);
Plugin window_plugin(GtkApp& core);
Plugin app_plugin(GtkApp& core);
Plugin path_plugin(GtkApp& core);
Plugin webview_plugin(GtkApp& core);

// Serves app://localhost/ from the asset table.
void register_app_scheme(GtkApp& core);
// Runs `source` in the main frame at the start of every document, in the page's world or the named one.
void add_user_script(WebKitUserContentManager* manager, std::string_view source, const char* world = nullptr);
// Adds the bridge's scripts to a web view's content and connects its script-message handler to the bridge.
void connect_bridge(GtkApp& core, WebWindow& window, WebKitUserContentManager* manager);
// Reports the web view's loads to the window's bridge document, and keeps the page from downloading,
// closing or opening anything on its own.
void connect_page_events(GtkApp& core, WebWindow& window);
// Refuses every download of the web views (a process-wide setting of the web context).
void refuse_downloads();

}  // namespace shell::detail
