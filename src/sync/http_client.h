// The game server's HTTP client (libcurl) and the version and manifest requests.
//
// One client is a curl share handle (connections, DNS, TLS sessions) and a pool of easy handles, so the
// download workers that share it reuse each other's connections. Every failure is a short fixed text that
// reaches the page as it stands ("error sending request for url (…)").
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "sync/records.h"

namespace valdrune::sync {

// How long a request may wait for the head of its reply, and then for each byte of a body.
inline constexpr std::chrono::milliseconds production_timeout{300'000};

// The client's text for a body that cannot be read as the reply's.
inline constexpr std::string_view body_error_text = "request or response body error";

// A version or manifest body longer than this is no reply of the game server's: it is not read on, so an
// endless one cannot fill the memory. A manifest of a million files takes some 130 MB.
inline constexpr std::size_t production_json_body_limit = std::size_t{512} << 20;

struct HttpOptions {
  // Tests use smaller ones; nothing else changes them.
  std::chrono::milliseconds timeout = production_timeout;
  std::size_t json_body_limit = production_json_body_limit;
};

// The manifest URL without every '?' at its end.
std::string request_base(std::string_view manifest_url);
std::string version_request_url(std::string_view manifest_url);
std::string manifest_request_url(std::string_view manifest_url);
// Letters, digits and "-._~" stay; every other byte becomes %XX (upper case).
std::string percent_encode(std::string_view text);
std::string file_request_url(std::string_view manifest_url, std::string_view manifest_path);

// The registered reason phrase of a status code, or "" when the code has none.
std::string_view reason_phrase(long status);
// "404 Not Found"; "599 <unknown status code>".
std::string status_text(long status);
// "HTTP status client error (404 Not Found) for url (…)" for 400–599; "" for any other status. The reason
// phrase is the one the server sent when it differs from the standard one.
std::string status_error_text(long status, std::string_view url, std::string_view sent_reason = {});

struct ResponseHead {
  long status = 0;
  std::string reason;  // the phrase of the status line as the server sent it, "" when none
  std::string url;     // the URL that gave this reply, after redirects
};

class HttpClient {
 public:
  using HeadHandler = std::function<std::expected<void, std::string>(const ResponseHead&)>;
  using DataHandler = std::function<std::expected<void, std::string>(std::span<const char>)>;

  enum class BodyLimit {
    per_read,    // each read of the body may wait the time-out (file bodies)
    whole_body,  // the whole body must arrive within the time-out (JSON bodies)
  };

  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // A GET: on_head sees the final head before any body byte, then on_data each block of the body (at most
  // 64 KiB); body bytes that come before a final head fail the request as sending it does. on_data is never
  // called unless on_head was, and accepted the head. A handler's error text stops the request and is
  // returned unchanged. Safe from many threads.
  std::expected<ResponseHead, std::string> get(const std::string& url, const HeadHandler& on_head,
                                               const DataHandler& on_data,
                                               BodyLimit limit = BodyLimit::per_read) const;

  // The whole body of a reply whose status is 200–299; otherwise "{status_prefix} {status_text}". A body
  // longer than the options' JSON limit fails as one that does not decode.
  std::expected<std::string, std::string> get_body(const std::string& url,
                                                   std::string_view status_prefix) const;

  std::chrono::milliseconds timeout() const { return options_.timeout; }

  struct Impl;

 private:
  friend std::expected<std::shared_ptr<HttpClient>, std::string> build_http_client(const HttpOptions&);
  explicit HttpClient(std::unique_ptr<Impl> impl, const HttpOptions& options);
  std::unique_ptr<Impl> impl_;
  HttpOptions options_;
};

std::expected<std::shared_ptr<HttpClient>, std::string> build_http_client(const HttpOptions& options = {});

std::expected<VersionResponse, std::string> fetch_version(std::string_view manifest_url,
                                                          const HttpOptions& options = {});
std::expected<Manifest, std::string> fetch_manifest(std::string_view manifest_url,
                                                    const HttpOptions& options = {});

}  // namespace valdrune::sync
