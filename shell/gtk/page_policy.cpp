// What a page may make its web view do on its own: its loads are reported to the bridge, which names the
// caller by them; a close request closes the window like the window-close command; the application's pages
// load only in a window made for them; responses that the view cannot show and downloads are refused, so
// that nothing is written anywhere.
#include "gtk/gtk_app.h"

namespace shell::detail {
namespace {

struct PageContext {
  GtkApp* core;
  std::string label;
};

WebWindow* window_of(gpointer data) {
  auto* ctx = static_cast<PageContext*>(data);
  return ctx->core->find_window(ctx->label);
}

std::string uri_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? uri : "";
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = window_of(data);
  if (!window) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      window->document.load_started();
      break;
    case WEBKIT_LOAD_COMMITTED:
      window->document.committed(uri_of(view));
      break;
    case WEBKIT_LOAD_FINISHED:
      window->document.load_finished();
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  if (auto* window = window_of(data)) window->document.address_changed(uri_of(view));
}

void on_close(WebKitWebView*, gpointer data) {
  if (auto* window = window_of(data)) gtk_window_close(window->window);
}

bool is_attachment(WebKitURIResponse* response) {
  auto* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                    g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

bool is_app_scheme(WebKitURIRequest* request) {
  const char* uri = webkit_uri_request_get_uri(request);
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme && std::string_view(scheme) == "app";
}

// The shell loads a page of the application only into a window made for one, so in any other window every
// way there is a page's: a link, a form, a script, a frame, a redirect, a step through the history.
bool refused_navigation(WebKitPolicyDecision* decision, gpointer data) {
  auto* window = window_of(data);
  if (window && window->document.app_pages()) return false;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return is_app_scheme(webkit_navigation_action_get_request(action));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && refused_navigation(decision, data)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  auto* response = webkit_response_policy_decision_get_response(response_decision);
  // The default would download what cannot be shown; the page stays as it was instead.
  if (is_attachment(response) || !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
    webkit_policy_decision_ignore(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
  return TRUE;
}

template <class Handler>
void connect(WebKitWebView* view, const char* signal, Handler handler, GtkApp& core,
             const std::string& label) {
  g_signal_connect_data(
      view, signal, G_CALLBACK(handler), new PageContext{&core, label},
      [](gpointer data, GClosure*) { delete static_cast<PageContext*>(data); }, GConnectFlags{});
}

}  // namespace

void connect_page_events(GtkApp& core, WebWindow& window) {
  // Every history step loads its document afresh, with a bridge and a key of its own.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(window.view), FALSE);
  connect(window.view, "load-changed", on_load_changed, core, window.label);
  connect(window.view, "notify::uri", on_uri_changed, core, window.label);
  connect(window.view, "close", on_close, core, window.label);
  connect(window.view, "decide-policy", on_decide_policy, core, window.label);
}

void refuse_downloads() {
  g_signal_connect(webkit_web_context_get_default(), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
}

}  // namespace shell::detail
