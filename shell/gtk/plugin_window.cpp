// "plugin:window|…": closing a window and the read-only queries GTK can answer. Sizes and positions are
// physical pixels, as {"width","height"} and {"x","y"}.
#include <fmt/format.h>

#include "gtk/gtk_app.h"

namespace shell::detail {
namespace {

nlohmann::json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
nlohmann::json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// Converts GDK's logical monitor rectangles into physical pixels. For example, a 1920x1080 area at
// (1920,0) with scale 2 becomes size 3840x2160 at (3840,0). A monitor with no model gets a null
// name, and a null monitor gives JSON null.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
          {"size", size_json(area.width * scale, area.height * scale)},
          {"position", position_json(area.x * scale, area.y * scale)},
          {"workArea",
           {{"size", size_json(work.width * scale, work.height * scale)},
            {"position", position_json(work.x * scale, work.y * scale)}}},
          {"scaleFactor", scale}};
}

using Query = std::function<nlohmann::json(WebWindow&)>;

// A command on the window named by the optional `label` argument, else the calling window.
PluginCommand on_window(GtkApp& core, Query query) {
  // The closure keeps a reference to core, so the GtkApp must outlive every command built here;
  // the query is moved in and then called once for each invocation.
  return {[&core, query = std::move(query)](Invoke& invoke) {
    // A `label` that is present but not a string rejects the call; a missing one becomes an empty
    // optional, and the calling window's label replaces it below.
    auto label = invoke.optional_arg<std::string>("label", read_string);
    if (!label) return invoke.reject(label.error());
    auto name = label->value_or(invoke.window_label());
    auto* window = core.find_window(name);
    // The label in the message is the one looked up, whether it was given or came from the caller.
    if (!window) return invoke.reject(fmt::format("window not found: {}", name));
    invoke.resolve(query(*window));
  }};
}

// The toolkit scale is a whole number; each logical size or position is multiplied by it to give
// physical pixels.
int scale_of(WebWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

// Returns an all-zero rectangle while the widget has no GdkWindow yet (before it is realized), so
// outer_size and outer_position then report zeros.
GdkRectangle frame_of(WebWindow& w) {
  GdkRectangle frame{};
  if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_get_frame_extents(gdk, &frame);
  return frame;
}

}  // namespace

Plugin window_plugin(GtkApp& core) {
  Plugin p{"window", "", {}};
  auto& c = p.commands;
  // Requests the close in the same way as the window's close button, and resolves with null
  // without waiting for it.
  c["close"] = on_window(core, [](WebWindow& w) {
    gtk_window_close(w.window);
    return nlohmann::json(nullptr);
  });
  // Does nothing unless the window is both resizable and maximizable; it resolves with null in
  // every case.
  c["internal_toggle_maximize"] = on_window(core, [](WebWindow& w) {
    if (gtk_window_get_resizable(w.window) && w.maximizable) {
      if (gtk_window_is_maximized(w.window)) {
        gtk_window_unmaximize(w.window);
      } else {
        gtk_window_maximize(w.window);
      }
    }
    return nlohmann::json(nullptr);
  });
  c["title"] = on_window(core, [](WebWindow& w) {
    const char* title = gtk_window_get_title(w.window);
    return nlohmann::json(title ? title : "");
  });
  // Uses the web view's allocation, so the result is the content area without the frame. For
  // example, 800x600 at scale 2 gives 1600x1200.
  c["inner_size"] = on_window(core, [](WebWindow& w) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
    return size_json(a.width * scale_of(w), a.height * scale_of(w));
  });
  c["outer_size"] = on_window(core, [](WebWindow& w) {
    auto f = frame_of(w);
    return size_json(f.width * scale_of(w), f.height * scale_of(w));
  });
  // Uses the origin of the window's GdkWindow; it stays at 0,0 while the window is unrealized.
  c["inner_position"] = on_window(core, [](WebWindow& w) {
    int x = 0, y = 0;
    if (auto* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * scale_of(w), y * scale_of(w));
  });
  c["outer_position"] = on_window(core, [](WebWindow& w) {
    auto f = frame_of(w);
    return position_json(f.x * scale_of(w), f.y * scale_of(w));
  });
  // The integer scale is sent as a JSON number with a fraction part, such as 2.0.
  c["scale_factor"] = on_window(core, [](WebWindow& w) { return nlohmann::json(double(scale_of(w))); });
  // Both flags are kept up to date by on_window_state from the window-state events, rather than
  // being asked of GTK.
  c["is_fullscreen"] = on_window(core, [](WebWindow& w) { return nlohmann::json(w.fullscreen); });
  c["is_minimized"] = on_window(core, [](WebWindow& w) { return nlohmann::json(w.minimized); });
  c["is_maximized"] =
      on_window(core, [](WebWindow& w) { return nlohmann::json(bool(gtk_window_is_maximized(w.window))); });
  c["is_visible"] = on_window(
      core, [](WebWindow& w) { return nlohmann::json(bool(gtk_widget_get_visible(GTK_WIDGET(w.window)))); });
  c["is_focused"] =
      on_window(core, [](WebWindow& w) { return nlohmann::json(bool(gtk_window_is_active(w.window))); });
  c["is_decorated"] =
      on_window(core, [](WebWindow& w) { return nlohmann::json(bool(gtk_window_get_decorated(w.window))); });
  c["is_resizable"] =
      on_window(core, [](WebWindow& w) { return nlohmann::json(bool(gtk_window_get_resizable(w.window))); });
  c["is_maximizable"] = on_window(core, [](WebWindow& w) { return nlohmann::json(w.maximizable); });
  c["is_minimizable"] = on_window(core, [](WebWindow& w) { return nlohmann::json(w.minimizable); });
  c["is_closable"] = on_window(core, [](WebWindow& w) { return nlohmann::json(w.closable); });
  c["is_enabled"] = on_window(core, [](WebWindow& w) {
    return nlohmann::json(bool(gtk_widget_get_sensitive(GTK_WIDGET(w.window))));
  });
  // Ignores the window. It reads the toolkit-wide preference for a dark theme and reports "light"
  // whenever that preference is off.
  c["theme"] = on_window(core, [](WebWindow&) {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return nlohmann::json(dark ? "dark" : "light");
  });
  // Resolves with null while the window has no GdkWindow.
  c["current_monitor"] = on_window(core, [](WebWindow& w) {
    auto* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
    return gdk ? monitor_json(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk)) : nullptr;
  });
  // The monitor commands take no label and look up no window; they resolve with null when the
  // display has no primary monitor.
  c["primary_monitor"] = {[](Invoke& invoke) {
    invoke.resolve(monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default())));
  }};
  c["available_monitors"] = {[](Invoke& invoke) {
    auto* display = gdk_display_get_default();
    auto list = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    invoke.resolve(std::move(list));
  }};
  // Coordinates come in as physical pixels and may have fractions; both must be present or the
  // call is rejected.
  c["monitor_from_point"] = {[](Invoke& invoke) {
    auto x = invoke.arg<double>("x", read_f64);
    if (!x) return invoke.reject(x.error());
    auto y = invoke.arg<double>("y", read_f64);
    if (!y) return invoke.reject(y.error());
    auto* display = gdk_display_get_default();
    // Physical pixels in, logical ones for GDK (one scale for the whole screen under X11).
    auto* first = gdk_display_get_monitor(display, 0);
    if (!first) return invoke.resolve(nullptr);
    int scale = gdk_monitor_get_scale_factor(first);
    // The casts truncate, and the division is an integer division. For example, x=3001.7 with
    // scale 2 gives the logical x 1500.
    invoke.resolve(monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(*x) / scale,
                                                                 static_cast<int>(*y) / scale)));
  }};
  // Rejects when the display has no default seat or the seat has no pointer.
  c["cursor_position"] = {[](Invoke& invoke) {
    auto* seat = gdk_display_get_default_seat(gdk_display_get_default());
    auto* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return invoke.reject("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    invoke.resolve(position_json(x, y));
  }};
  c["get_all_windows"] = {[&core](Invoke& invoke) {
    auto labels = nlohmann::json::array();
    // Labels come out in the order all_windows yields them.
    for (auto* w : core.all_windows()) labels.push_back(w->label);
    invoke.resolve(std::move(labels));
  }};
  return p;
}

}  // namespace shell::detail
