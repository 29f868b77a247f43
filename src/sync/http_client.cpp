#include "sync/http_client.h"

#include <curl/curl.h>
#include <curl/header.h>
#include <fmt/format.h>
#include <microhttpd.h>
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"
#include "url/url.h"

namespace valdrune::sync {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view decode_error = "error decoding response body";

// libcurl bounds a head to this many bytes but not the trailers after a chunked body, which it keeps as well:
// without a bound of their own, a server that sends trailers without end would hold a request for ever.
constexpr std::size_t trailer_limit = 300 * 1024;

std::once_flag curl_initialised;

// The URL as the client holds it (the request and every error text name it so), or nullopt when it does
// not parse as an http or https URL (a builder error).
std::optional<std::string> parse_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
  return std::move(parsed->href);
}

}  // namespace

std::string request_base(std::string_view manifest_url) {
  while (!manifest_url.empty() && manifest_url.back() == '?') manifest_url.remove_suffix(1);
  return std::string(manifest_url);
}

std::string version_request_url(std::string_view manifest_url) {
  return request_base(manifest_url) + "?action=version";
}

std::string manifest_request_url(std::string_view manifest_url) {
  return request_base(manifest_url) + "?action=manifest";
}

std::string percent_encode(std::string_view text) {
  if (text.empty()) return {};  // curl would take a length of 0 as "up to the NUL"
  // libcurl keeps exactly the unreserved characters (letters, digits, "-._~") and writes %XX in upper case.
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), curl_free);
  if (escaped == nullptr) throw std::bad_alloc();
  return escaped.get();
}

std::string file_request_url(std::string_view manifest_url, std::string_view manifest_path) {
  return request_base(manifest_url) + "?file=" + percent_encode(manifest_path);
}

std::string_view reason_phrase(long status) {
  // libmicrohttpd's table is the IANA registry's, plus a few phrases that the registry does not hold.
  constexpr long unregistered[] = {306, 449, 450, 509};
  if (status < 100 || status > 599 || std::ranges::find(unregistered, status) != std::end(unregistered))
    return {};
  std::string_view phrase = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
  return phrase == "Unknown" ? std::string_view() : phrase;
}

std::string status_text(long status) {
  auto phrase = reason_phrase(status);
  return fmt::format("{} {}", status, phrase.empty() ? std::string_view("<unknown status code>") : phrase);
}

std::string status_error_text(long status, std::string_view url, std::string_view sent_reason) {
  std::string status_and_reason = sent_reason.empty() || sent_reason == reason_phrase(status)
                                      ? status_text(status)
                                      : fmt::format("{} {}", status, sent_reason);
  if (status >= 400 && status <= 499)
    return fmt::format("HTTP status client error ({}) for url ({})", status_and_reason, url);
  if (status >= 500 && status <= 599)
    return fmt::format("HTTP status server error ({}) for url ({})", status_and_reason, url);
  return {};
}

struct HttpClient::Impl {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  mutable std::mutex pool_mutex;
  mutable std::vector<CURL*> idle_handles;  // one per thread that has used the client, at most

  ~Impl() {
    for (CURL* h : idle_handles) curl_easy_cleanup(h);
    if (share != nullptr) curl_share_cleanup(share);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[data].unlock();
  }

  CURL* acquire() const {
    {
      std::lock_guard lock(pool_mutex);
      if (!idle_handles.empty()) {
        CURL* h = idle_handles.back();
        idle_handles.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  void release(CURL* h) const {
    std::lock_guard lock(pool_mutex);
    idle_handles.push_back(h);
  }
};

namespace {

struct Transfer {
  const HttpClient::HeadHandler* on_head = nullptr;
  const HttpClient::DataHandler* on_data = nullptr;
  CURL* easy = nullptr;
  std::chrono::milliseconds timeout{};
  HttpClient::BodyLimit limit{};
  Clock::time_point started;  // when the request went out: the head must arrive within the time-out from here
  Clock::time_point last_activity;
  Clock::time_point head_time;
  bool head_open = false;  // libcurl has handed over a status line and not yet the end of its head
  std::string reason;      // of the head that is open or has just ended
  // A redirect's head that has ended: final only if libcurl does not follow it. It does so by starting a new
  // request (its redirect count grows); otherwise it goes on with this reply's body, trailers or end.
  std::optional<ResponseHead> redirect;
  long redirects_at_redirect = 0;
  bool delivered = false;  // the final head has gone to on_head
  std::size_t trailer_bytes = 0;
  bool timed_out = false;
  std::optional<std::string> stopped;  // a handler's text, or why the reply is not HTTP
  ResponseHead head;
};

bool is_http_url(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::string effective_url(CURL* easy, const std::string& fallback) {
  char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) return url;
  return fallback;
}

long redirect_count(CURL* easy) {
  long redirects = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  return redirects;
}

std::string sending_error(std::string_view url) {
  return fmt::format("error sending request for url ({})", url);
}

// The reason phrase of a status line ("HTTP/1.1 404 Not Found\r\n"), empty when the server sent none.
std::string reason_of(std::string_view status_line) {
  while (!status_line.empty() && (status_line.back() == '\n' || status_line.back() == '\r'))
    status_line.remove_suffix(1);
  auto after_version = status_line.find(' ');
  if (after_version == std::string_view::npos) return {};
  auto after_code = status_line.find(' ', after_version + 1);
  if (after_code == std::string_view::npos) return {};
  return to_utf8_lossy(status_line.substr(after_code + 1));
}

// Hands the final head to on_head; false when the handler stops the request.
bool deliver(Transfer& t, ResponseHead head) {
  t.delivered = true;
  t.redirect.reset();
  t.head_time = Clock::now();
  t.head = std::move(head);
  if (auto ok = (*t.on_head)(t.head); !ok) {
    t.stopped = ok.error();
    return false;
  }
  return true;
}

// Trailers do not decide anything; they only must not go on without end.
size_t on_trailer(Transfer& t, size_t n) {
  t.trailer_bytes += n;
  if (t.trailer_bytes <= trailer_limit) return n;
  t.stopped = std::string(body_error_text);
  return 0;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  t.last_activity = Clock::now();
  if (t.delivered) return on_trailer(t, n);
  std::string_view line(data, n);
  if (!t.head_open) {
    if (t.redirect) {
      // Lines after a redirect's head without a new request are its trailers, whether libcurl follows it
      // or not: they come before it would start the next request.
      if (redirect_count(t.easy) == t.redirects_at_redirect) return on_trailer(t, n);
      t.redirect.reset();
      t.trailer_bytes = 0;
    }
    t.head_open = true;  // the first line of a head is its status line
    t.reason = reason_of(line);
    return n;
  }
  // libcurl ends a head at the line it hands over that begins with CR or LF, whatever follows on it.
  if (line.empty() || (line.front() != '\r' && line.front() != '\n')) return n;
  t.head_open = false;
  long code = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  // An informational head is never final: another head follows, or libcurl switches protocols (101) and
  // hands over what comes next as body, which then finds no final head.
  if (code < 200) return n;
  ResponseHead head{.status = code, .reason = std::move(t.reason), .url = effective_url(t.easy, t.head.url)};
  if (code >= 300 && code <= 399) {
    t.redirect = std::move(head);
    t.redirects_at_redirect = redirect_count(t.easy);
    return n;
  }
  return deliver(t, std::move(head)) ? n : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  t.last_activity = Clock::now();
  if (n == 0) return 0;
  if (!t.delivered) {
    // libcurl follows no redirect whose body it hands over; bytes before any final head are no HTTP reply.
    if (!t.redirect) {
      t.stopped = sending_error(effective_url(t.easy, t.head.url));
      return 0;
    }
    if (!deliver(t, *t.redirect)) return 0;
  }
  if (auto ok = (*t.on_data)(std::span<const char>(data, n)); !ok) {
    t.stopped = ok.error();
    return 0;
  }
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  auto now = Clock::now();
  bool late = !t.delivered                                   ? now - t.started > t.timeout
              : t.limit == HttpClient::BodyLimit::whole_body ? now - t.head_time > t.timeout
                                                             : now - t.last_activity > t.timeout;
  if (late) {
    t.timed_out = true;
    return 1;
  }
  return 0;
}

}  // namespace

HttpClient::HttpClient(std::unique_ptr<Impl> impl, const HttpOptions& options)
    : impl_(std::move(impl)), options_(options) {}

HttpClient::~HttpClient() = default;

std::expected<std::shared_ptr<HttpClient>, std::string> build_http_client(const HttpOptions& options) {
  std::call_once(curl_initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto impl = std::make_unique<HttpClient::Impl>();
  impl->share = curl_share_init();
  if (impl->share == nullptr) return std::unexpected("builder error");
  curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &HttpClient::Impl::lock);
  curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &HttpClient::Impl::unlock);
  curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
  // Connections stay with the pooled easy handles (one per worker, reused from request to request): libcurl
  // does not support one shared connection cache under concurrent transfers.
  for (auto data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (curl_share_setopt(impl->share, CURLSHOPT_SHARE, data) != CURLSHE_OK)
      return std::unexpected("builder error");
  }
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl), options));
}

std::expected<ResponseHead, std::string> HttpClient::get(const std::string& url, const HeadHandler& on_head,
                                                         const DataHandler& on_data, BodyLimit limit) const {
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected("builder error");
  CURL* easy = impl_->acquire();
  if (easy == nullptr) return std::unexpected("builder error");
  curl_easy_reset(easy);

  Transfer t;
  t.on_head = &on_head;
  t.on_data = &on_data;
  t.easy = easy;
  t.timeout = options_.timeout;
  t.limit = limit;
  t.started = t.last_activity = Clock::now();
  t.head.url = *parsed;

  curl_easy_setopt(easy, CURLOPT_URL, parsed->c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, impl_->share);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 8L);
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 15L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  // curl sends "Accept: */*" and no User-Agent or Accept-Encoding by default, and decodes nothing.

  CURLcode rc = curl_easy_perform(easy);
  std::string at = effective_url(easy, *parsed);
  long redirects = redirect_count(easy);
  // A redirect's head that libcurl did not follow is the reply.
  bool final_redirect = !t.delivered && t.redirect && redirects == t.redirects_at_redirect;
  if (rc == CURLE_OK && !t.delivered && !t.stopped) {
    if (final_redirect)
      deliver(t, *t.redirect);
    else
      t.stopped = sending_error(at);  // the reply ended before a final head did
  }
  impl_->release(easy);

  if (t.stopped) return std::unexpected(*t.stopped);
  if (rc == CURLE_OK) return t.head;
  bool had_head = t.delivered || final_redirect;
  if (t.timed_out) return std::unexpected(had_head ? std::string(decode_error) : sending_error(at));
  // A redirect that cannot be followed fails before its request goes out: its target does not parse or names
  // another scheme. A reply that is not HTTP (a banner, HTTP/0.9) fails as sending does.
  bool unfollowable = redirects > 0 && !had_head &&
                      (rc == CURLE_URL_MALFORMAT || (rc == CURLE_UNSUPPORTED_PROTOCOL && !is_http_url(at)));
  if (rc == CURLE_TOO_MANY_REDIRECTS || unfollowable)
    return std::unexpected(fmt::format("error following redirect for url ({})", at));
  if (had_head) return std::unexpected(std::string(body_error_text));
  return std::unexpected(sending_error(at));
}

std::expected<std::string, std::string> HttpClient::get_body(const std::string& url,
                                                             std::string_view status_prefix) const {
  std::string body;
  const std::size_t limit = options_.json_body_limit;
  auto head = get(
      url,
      [&](const ResponseHead& h) -> std::expected<void, std::string> {
        if (h.status < 200 || h.status > 299)
          return std::unexpected(fmt::format("{} {}", status_prefix, status_text(h.status)));
        return {};
      },
      [&](std::span<const char> data) -> std::expected<void, std::string> {
        if (data.size() > limit - body.size()) return std::unexpected(std::string(decode_error));
        body.append(data.data(), data.size());
        return {};
      },
      BodyLimit::whole_body);
  if (!head) return std::unexpected(head.error());
  return body;
}

std::expected<VersionResponse, std::string> fetch_version(std::string_view manifest_url,
                                                          const HttpOptions& options) {
  auto url = version_request_url(manifest_url);
  auto client = build_http_client(options);
  if (!client) return std::unexpected(client.error());
  auto body = (*client)->get_body(url, "Version HTTP");
  if (!body) return std::unexpected(body.error());
  auto reply = parse_version_response(*body);
  if (!reply) return std::unexpected(std::string(decode_error));
  if (!reply->ok || reply->version.empty()) return std::unexpected("Version ok=false");
  return *reply;
}

std::expected<Manifest, std::string> fetch_manifest(std::string_view manifest_url,
                                                    const HttpOptions& options) {
  auto url = manifest_request_url(manifest_url);
  auto client = build_http_client(options);
  if (!client) return std::unexpected(client.error());
  auto body = (*client)->get_body(url, "Manifest HTTP");
  if (!body) return std::unexpected(body.error());
  auto manifest = parse_manifest(*body);
  if (!manifest) return std::unexpected(std::string(decode_error));
  if (!manifest->ok) return std::unexpected("Manifest ok=false");
  return *manifest;
}

}  // namespace valdrune::sync
