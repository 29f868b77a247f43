// The local asset server: GNU libmicrohttpd on 127.0.0.1 with a port the system picks, run by one internal
// polling thread. That thread is the one request loop: requests are handled one after another on it, while
// the library sends responses without blocking it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "local_server/request.h"

namespace valdrune::local_server {

using RequestHandler = std::function<Response(std::string_view method, std::string_view target,
                                              const std::filesystem::path& root)>;

// Owns the library's server object and with it the request thread. It lives in the server slot of AppState
// for the rest of the process; dropping it (only tests do) stops the server and joins the thread.
class ServerThread;

// A started local asset server: what keeps it and its request thread alive, and its loopback port.
struct LocalServer {
  std::shared_ptr<ServerThread> thread;
  std::uint16_t port = 0;
};

// Serves the root folder with handle_request; the error is the library's or the system's text unchanged.
std::expected<LocalServer, std::string> start_local_server(std::filesystem::path root);

// The same on any root folder and with any handler.
std::expected<LocalServer, std::string> start_server(std::filesystem::path root, RequestHandler handler);

}  // namespace valdrune::local_server
