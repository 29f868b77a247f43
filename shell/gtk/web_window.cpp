// Building a window with its web view, its initialization scripts and its bridge.
#include <fmt/format.h>

#include "gtk/gtk_app.h"
#include "src/label.h"

namespace shell::detail {
namespace {

std::string page_url(const WindowUrl& url) {
  if (url.kind == WindowUrl::Kind::external) return url.value;
  std::string_view path = url.value;
  while (path.starts_with('/')) path.remove_prefix(1);
  return fmt::format("app://localhost/{}", path);
}

GdkMonitor* monitor_for(GtkWindow* window) {
  auto* display = gdk_display_get_default();
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  auto* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // Falls back to the primary monitor when no monitor contains the window's position.
  return monitor ? monitor : gdk_display_get_primary_monitor(display);
}

// Runs on "realize" because the window manager functions can only be set once the GdkWindow
// exists. Move and resize are always allowed. For example, with maximizable false and the other
// two flags true, the result is MOVE|RESIZE|MINIMIZE|CLOSE.
void apply_wm_functions(GtkWidget* widget, gpointer data) {
  const auto* w = static_cast<const WebWindow*>(data);
  int functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE;
  if (w->maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (w->minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (w->closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* w = static_cast<WebWindow*>(data);
  w->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  w->minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  // Returning FALSE lets other handlers of the event run as well.
  return FALSE;
}

// Owned by the destroy handler's closure and freed when that closure is released; it keeps its own
// copy of the label.
struct DestroyContext {
  GtkApp* core;
  std::string label;
};

}  // namespace

void add_user_script(WebKitUserContentManager* manager, std::string_view source, const char* world) {
  // The view is copied into an owned string because the script constructors need a null-terminated
  // string.
  const std::string text(source);
  const auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  const auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  // Without a world name the script runs in the page's own world; in both cases it goes into the
  // top frame only, at document start.
  auto* script = world ? webkit_user_script_new_for_world(text.c_str(), frames, time, world, nullptr, nullptr)
                       : webkit_user_script_new(text.c_str(), frames, time, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // Dropping this reference is safe because the content manager keeps its own reference to the
  // script.
  webkit_user_script_unref(script);
}

std::expected<void, std::string> GtkApp::create_window(const WindowConfig& spec) {
  if (!valid_label(spec.label)) return std::unexpected(fmt::format("invalid window label `{}`", spec.label));
  {
    // The label is reserved under the lock before any GTK object exists, so a duplicate is
    // rejected with nothing to undo.
    std::lock_guard lock(labels_mutex_);
    if (!labels_.insert(spec.label).second) {
      return std::unexpected(fmt::format("a window with label `{}` already exists", spec.label));
    }
  }
  auto owned = std::make_unique<WebWindow>(spec.label, spec.url.kind == WindowUrl::Kind::app);
  auto* w = owned.get();
  w->maximizable = spec.maximizable;
  w->minimizable = spec.minimizable;
  w->closable = spec.closable;

  // Scripts run at document start in the order they are added: the bridge first, then plugin page
  // scripts in map order, then the global scripts, then the window's own script.
  auto* manager = webkit_user_content_manager_new();
  connect_bridge(*this, *w, manager);
  for (const auto& [name, plugin] : plugins) {
    if (!plugin.page_script.empty()) add_user_script(manager, plugin.page_script);
  }
  if (context.config.with_global_api) {
    for (const auto& script : context.global_scripts) add_user_script(manager, script);
  }
  if (!spec.initialization_script.empty()) add_user_script(manager, spec.initialization_script);

  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  // The view holds the manager from this point, so the local reference is released here.
  g_object_unref(manager);
  connect_page_events(*this, *w);
  w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto* window = w->window;
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(spec.width), static_cast<int>(spec.height));
  GdkGeometry geometry{};
  int hints = 0;
  // Hints are set only when a limit is given. When none is given, min_width and min_height stay 0
  // and the std::max below keeps the requested size. For example, width 300 with min_width 400
  // gives a default width of 400.
  if (spec.min_width || spec.min_height) {
    geometry.min_width = static_cast<int>(spec.min_width.value_or(0));
    geometry.min_height = static_cast<int>(spec.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (spec.max_width || spec.max_height) {
    // A side with no maximum of its own gets G_MAXSHORT, so limiting one side leaves the other
    // side effectively unbounded.
    geometry.max_width = static_cast<int>(spec.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<int>(spec.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // Never smaller than the minimum, whatever size was asked for.
  gtk_window_set_default_size(window, std::max(static_cast<int>(spec.width), geometry.min_width),
                              std::max(static_cast<int>(spec.height), geometry.min_height));
  gtk_window_set_resizable(window, spec.resizable);
  gtk_window_set_deletable(window, spec.closable);
  // A borderless fullscreen window is always undecorated.
  gtk_window_set_decorated(window, spec.decorations && !spec.borderless_fullscreen);
  gtk_window_set_focus_on_map(window, spec.focus);
  // Centring takes precedence over an explicit position, and a position is applied only when both
  // x and y are given.
  if (spec.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (spec.x && spec.y) {
    gtk_window_move(window, static_cast<int>(*spec.x), static_cast<int>(*spec.y));
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(w->view));
  g_signal_connect(window, "realize", G_CALLBACK(apply_wm_functions), w);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), w);
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* ctx = static_cast<DestroyContext*>(data);
        ctx->core->window_destroyed(ctx->label);
      }),
      new DestroyContext{this, w->label},
      [](gpointer data, GClosure*) { delete static_cast<DestroyContext*>(data); }, GConnectFlags{});

  // The window is moved and sized to the whole monitor before it is made fullscreen.
  if (spec.borderless_fullscreen) {
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor_for(window), &area);
    gtk_window_move(window, area.x, area.y);
    gtk_window_resize(window, area.width, area.height);
    gtk_window_fullscreen(window);
  } else if (spec.fullscreen) {
    gtk_window_fullscreen(window);
  }
  if (spec.maximized) gtk_window_maximize(window);

  // The window is registered under its label before the page loads, so lookups by label find it as
  // soon as the page starts.
  windows_.emplace(w->label, std::move(owned));
  webkit_web_view_load_uri(w->view, page_url(spec.url).c_str());
  gtk_widget_show(GTK_WIDGET(w->view));
  // The view is always shown; its window is shown only when it is asked to be visible.
  if (spec.visible) gtk_widget_show(GTK_WIDGET(window));
  return {};
}

}  // namespace shell::detail
