// "plugin:webview|…": one web view per window, labelled like its window.
#include <fmt/format.h>

#include "gtk/gtk_app.h"

namespace shell::detail {
namespace {

template <class T>
std::optional<T> member(const nlohmann::json& object, const char* key) {
  // A missing key and an explicit null both count as absent, so the caller's default applies.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // get<T> throws on a value of the wrong type; read_window catches the exception.
  return it->get<T>();
}

// The options of create_webview_window: label, url (a page of the app or an http(s) URL), title, width,
// height, minWidth, minHeight, resizable, maximizable, fullscreen.
std::expected<WindowConfig, std::string> read_window(const nlohmann::json& o) {
  if (!o.is_object()) return std::unexpected("invalid type: expected a map of window options");
  WindowConfig window;
  try {
    // With no label given, the label is empty, and create_window decides on it.
    window.label = member<std::string>(o, "label").value_or("");
    auto url = member<std::string>(o, "url").value_or("index.html");
    bool external = url.starts_with("http://") || url.starts_with("https://");
    window.url = {external ? WindowUrl::Kind::external : WindowUrl::Kind::app, url};
    window.title = member<std::string>(o, "title").value_or("");
    // {"width": 1024} alone gives a 1024 by 600 window.
    window.width = member<double>(o, "width").value_or(800);
    window.height = member<double>(o, "height").value_or(600);
    // The minimum sizes stay nullopt when absent, with no default.
    window.min_width = member<double>(o, "minWidth");
    window.min_height = member<double>(o, "minHeight");
    window.resizable = member<bool>(o, "resizable").value_or(true);
    window.maximizable = member<bool>(o, "maximizable").value_or(true);
    window.fullscreen = member<bool>(o, "fullscreen").value_or(false);
  } catch (const nlohmann::json::exception& e) {
    // A type error, such as "width": "wide", returns the JSON library's message as the rejection.
    return std::unexpected(e.what());
  }
  return window;
}

}  // namespace

Plugin webview_plugin(GtkApp& core) {
  Plugin p{"webview", "", {}};
  p.commands["create_webview_window"] = {[&core](Invoke& invoke) {
    auto window = invoke.arg<WindowConfig>("options", read_window);
    if (!window) return invoke.reject(window.error());
    auto created = core.create_window(*window);
    // Failures of create_window, such as a label already in use, are passed back as the rejection
    // text.
    if (!created) return invoke.reject(created.error());
    invoke.resolve(nullptr);
  }};
  p.commands["get_all_webviews"] = {[&core](Invoke& invoke) {
    auto list = nlohmann::json::array();
    // Each window has one web view labelled like it, so both fields carry the same label.
    for (auto* w : core.all_windows()) list.push_back({{"label", w->label}, {"windowLabel", w->label}});
    invoke.resolve(std::move(list));
  }};
  auto on_view = [&core](std::function<nlohmann::json(WebWindow&)> query) {
    return PluginCommand{[&core, query](Invoke& invoke) {
      auto label = invoke.optional_arg<std::string>("label", read_string);
      if (!label) return invoke.reject(label.error());
      // Without a label, the calling page's own web view is used.
      auto name = label->value_or(invoke.origin().webview_label);
      auto* window = core.find_window(name);
      if (!window) return invoke.reject(fmt::format("webview not found: {}", name));
      invoke.resolve(query(*window));
    }};
  };
  p.commands["webview_size"] = on_view([](WebWindow& w) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
    // The allocation is in logical pixels; multiplying by the scale factor gives device pixels, so
    // 800 by 600 at scale 2 reports 1600 by 1200.
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.view));
    return nlohmann::json{{"width", a.width * scale}, {"height", a.height * scale}};
  });
  // The web view fills its window, so it sits at the window's inner origin.
  p.commands["webview_position"] = on_view([](WebWindow&) { return nlohmann::json{{"x", 0}, {"y", 0}}; });
  return p;
}

}  // namespace shell::detail
