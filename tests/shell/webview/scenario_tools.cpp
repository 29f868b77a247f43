/*
 * Small helpers the web-view scenarios share: text substitution, query decoding, scheduling
 * callbacks on the GLib main loop, finding a window's web view and running script in a named
 * world. on_main and after copy the callback to the heap and give GLib run_once to call it and
 * drop to free it, so each callback runs once and is freed when its source goes. in_bridge_world
 * likewise passes its completion on the heap to the async callback, which takes ownership back.
 */
#include "scenario_tools.h"

#include <glib.h>
#include <memory>

namespace shell_test {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Returning G_SOURCE_REMOVE makes each idle or timeout source fire once; GLib then calls drop on
  // the same pointer.
  return G_SOURCE_REMOVE;
}

void drop(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    // The next search starts after the inserted value, so a value holding its own name is not
    // replaced again: "{a}{a}" with {a} → "x{a}" becomes "x{a}x{a}". Names run in map key order,
    // so a later name can still match text an earlier value inserted.
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two characters after it; with fewer, as in "a%4", it is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void on_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), drop);
}

void after(int ms, std::function<void()> fn) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_once, new std::function<void()>(std::move(fn)), drop);
}

WebKitWebView* view_titled(std::string_view title) {
  WebKitWebView* view = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    const char* text = gtk_window_get_title(GTK_WINDOW(w->data));
    // There is no break, so when several windows share the title the last one listed wins; the
    // window's single child is taken as the web view.
    if (text && std::string_view(text) == title) view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(w->data)));
  }
  g_list_free(windows);
  return view;
}

void in_bridge_world(WebKitWebView* view, const std::string& body,
                     std::function<void(std::expected<std::string, std::string>)> done) {
  using Done = std::function<void(std::expected<std::string, std::string>)>;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, "shell-bridge", nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The unique_ptr takes back the heap copy of done, freeing it on both the error and the
        // success path.
        std::unique_ptr<Done> next(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          // A failure that sets no GError is reported as "?".
          std::string message = error ? error->message : "?";
          if (error) g_error_free(error);
          (*next)(std::unexpected(std::move(message)));
          return;
        }
        char* text = jsc_value_to_string(value);
        std::string out = text;
        g_free(text);
        g_object_unref(value);
        (*next)(std::move(out));
      },
      new Done(std::move(done)));
}

}  // namespace shell_test
