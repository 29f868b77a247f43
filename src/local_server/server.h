// The local asset server: GNU libmicrohttpd on 127.0.0.1 with a port the system picks, run by one internal
// polling thread. That thread is the one request loop: requests are handled one after another on it, while
// the library sends responses without blocking it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app_state.h"
#include "local_server/request.h"

namespace valdrune::local_server {

using RequestHandler = std::function<Response(std::string_view method, std::string_view target,
                                              const std::filesystem::path& root)>;

// Owns the library's server object and with it the request thread. It lives in the server slot of AppState
// for the rest of the process; dropping it (only tests do) stops the server and joins the thread.
class ServerThread;

// Serves public_cache_dir() with handle_request; the error is the library's or the system's text unchanged.
std::expected<LocalServer, std::string> start_local_server();

// The same on any root folder and with any handler.
std::expected<LocalServer, std::string> start_server(std::filesystem::path root, RequestHandler handler);

}  // namespace valdrune::local_server
