/*
 * Implements the test HTTP client. http_request gives each call its own libcurl easy handle,
 * points the body and header callbacks at a local HttpReply, performs the request and returns that
 * reply by value. The HttpReply accessors then read the header list the callback collected.
 */
#include "loopback_http.h"

#include <strings.h>

#include <curl/curl.h>

namespace valdrune::testing_support {
namespace {

// Returning the full byte count tells curl the data was consumed; any other value makes curl abort
// the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* reply) {
  static_cast<HttpReply*>(reply)->body.append(data, size * count);
  return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* reply) {
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  auto colon = line.find(':');
  if (colon != std::string::npos && !line.starts_with("HTTP/")) {
    std::string value = line.substr(colon + 1);
    // Only leading spaces are trimmed, so "Name:  v " stores "v ".
    value.erase(0, value.find_first_not_of(' '));
    static_cast<HttpReply*>(reply)->headers.emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

}  // namespace

std::vector<std::string> HttpReply::header_names() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  return names;
}

std::string HttpReply::header(const std::string& name) const {
  std::string found;
  int seen = 0;
  for (const auto& [n, v] : headers) {
    if (strcasecmp(n.c_str(), name.c_str()) == 0) {
      found = v;
      ++seen;
    }
  }
  // Two "Content-Length" lines, whatever their case, give "<many>" rather than either value.
  return seen > 1 ? "<many>" : found;
}

HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       long timeout_ms) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The URL supplies only host and port; this option puts target on the request line verbatim, so
  // targets curl would normalise reach the server as written.
  curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
  // Keeps proxy environment variables from routing loopback requests elsewhere.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "some=body");
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) reply.error = curl_easy_strerror(rc);
  // Read even after a failure; it stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace valdrune::testing_support
