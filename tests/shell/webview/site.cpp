/*
 * A bare-socket HTTP/1.1 server on a loopback address: the constructor binds and listens at once,
 * and serve starts a detached thread that takes one request per connection, answers from a fixed
 * route table and closes. The per-path counter requests_ is shared between that thread and callers
 * of requests, guarded by mutex_. Each path is counted before it is answered, and "/asked?{path}"
 * reads the counter through the same locked requests.
 */
#include "site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

namespace shell_test {

LoopbackSite::LoopbackSite(const char* address) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialised, so sin_port is 0 and bind lets the system choose a free port, which
  // getsockname then reads back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, address, &addr.sin_addr);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    fmt::print(stderr, "FAILED: cannot listen on {}\n", address);
    // _Exit ends the process at once, without destructors or atexit handlers.
    std::_Exit(1);
  }
  port_ = ntohs(addr.sin_port);
  origin_ = fmt::format("http://{}:{}", address, port_);
}

int LoopbackSite::requests(const std::string& path) {
  std::lock_guard lock(mutex_);
  // operator[] adds a zero entry for a path never asked for, so such a path gives 0.
  return requests_[path];
}

void LoopbackSite::serve(std::map<std::string, SiteResponse> routes,
                         std::function<void(const std::string&, const std::string&)> seen) {
  // routes is moved into the thread, and the lambda is mutable so the "/asked" answer can be added
  // to and removed from that copy.
  std::thread([this, routes = std::move(routes), seen = std::move(seen)]() mutable {
    for (;;) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      // Only the head is read: reading stops at the blank line, or when the peer closes or the
      // read fails; any body is ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        auto n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // For "GET /a?x=1 HTTP/1.1" the target is "/a?x=1", the path "/a" and the query "x=1"; with
      // no '?' the query passed to seen is empty.
      auto start = request.find(' ') + 1;
      auto target = request.substr(start, request.find(' ', start) - start);
      auto path = target.substr(0, target.find('?'));
      if (seen) seen(path, target.size() > path.size() ? target.substr(path.size() + 1) : "");
      {
        std::lock_guard lock(mutex_);
        ++requests_[path];
      }
      auto route = routes.find(path);
      if (route == routes.end()) route = routes.find("*");
      // "/asked?{path}": how often that path was asked for, so that a page can wait for its loads.
      if (path == "/asked") {
        auto count = std::to_string(requests(target.substr(path.size() + 1)));
        // The count is put in as a temporary route so the shared formatting below writes it, and
        // it is erased after answering so the next "/asked" counts afresh.
        route = routes.emplace_hint(route, path,
                                    SiteResponse{count, "text/plain", "Access-Control-Allow-Origin: *\r\n"});
      }
      auto response =
          route == routes.end()
              ? std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
              : fmt::format(
                    "HTTP/1.1 {}\r\nContent-Type: {}\r\n{}Content-Length: {}\r\nConnection: "
                    "close\r\n\r\n{}",
                    route->second.status, route->second.type, route->second.headers,
                    route->second.body.size(), route->second.body);
      if (path == "/asked") routes.erase(route);
      if (write(client, response.data(), response.size()) < 0) {
        // the page went away; nothing to tell
      }
      close(client);
    }
  }).detach();
}

}  // namespace shell_test
