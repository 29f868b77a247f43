// A tiny blocking HTTP client on libcurl for the tests: sends the request target exactly as given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace valdrune::testing_support {

struct HttpReply {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;
  std::string error;  // curl's text when the request failed

  std::vector<std::string> header_names() const;
  // The value of the only header of that name (case ignored); "" when absent, "<many>" when repeated.
  std::string header(const std::string& name) const;
};

HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       long timeout_ms = 10000);

}  // namespace valdrune::testing_support
