// A small HTTP site on a loopback address for the web-view tests: fixed responses by path, and a count of the
// requests each path has had.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace shell_test {

struct SiteResponse {
  std::string body;
  std::string type = "text/html; charset=utf-8";
  std::string headers;  // more header lines, each ending in "\r\n"
  std::string status = "200 OK";
};

class LoopbackSite {
 public:
  // Binds a free port on `address` (127.0.0.1, 127.0.0.2, …); ends the process when it cannot.
  explicit LoopbackSite(const char* address);
  std::string origin() const { return origin_; }
  int port() const { return port_; }
  // Answers every request by its path (without the query) from `routes`, "/asked?{path}" with the number of
  // requests for that path so far, others from the route "*" if there is one, else with 404, until the
  // process ends; hands each request's path and query (undecoded) to `seen` first, on the site's thread.
  void serve(std::map<std::string, SiteResponse> routes,
             std::function<void(const std::string& path, const std::string& query)> seen = {});
  int requests(const std::string& path);

 private:
  int fd_ = -1;
  std::string origin_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, int> requests_;
};

}  // namespace shell_test
