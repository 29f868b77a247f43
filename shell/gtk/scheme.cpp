// app://localhost/ — the embedded pages, decompressed on request.
#include "gtk/gtk_app.h"
#include "src/brotli.h"
#include "src/content_type.h"

namespace shell::detail {
namespace {

void finish(WebKitURISchemeRequest* request, int status, const char* reason, GBytes* body, const char* type) {
  auto* stream = g_memory_input_stream_new_from_bytes(body);
  auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type);
  // Pages read the type from the headers (fetch); the content type above only steers the loader.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& core = *static_cast<const GtkApp*>(data);
  const auto& files = core.context.assets->files;
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto it = files.find(path);
  std::expected<std::vector<std::uint8_t>, std::string> body = std::unexpected("");
  if (it != files.end()) body = brotli_decompress(it->second);
  if (it == files.end() || !body) {
    auto* empty = g_bytes_new(nullptr, 0);
    finish(request, it == files.end() ? 404 : 500, it == files.end() ? "Not Found" : "Internal Server Error",
           empty, "text/plain");
    g_bytes_unref(empty);
    return;
  }
  auto* bytes = g_bytes_new(body->data(), body->size());
  finish(request, 200, "OK", bytes, std::string(content_type_for(path)).c_str());
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(GtkApp& core) {
  auto* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "app", on_request, &core, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  // Module scripts from a custom scheme run only when it is secure and CORS-enabled.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  // Pages of other schemes can neither show, frame, navigate to nor load what it serves. Not "local": WebKit
  // would then give each page an origin of its own path, like a file: page, which stops its module scripts
  // and its own fetches unless file access from file URLs is turned on for it.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, "app");
}

}  // namespace shell::detail
