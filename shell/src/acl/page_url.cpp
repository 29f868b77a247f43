#include <memory>

#include <curl/curl.h>

#include "shell/acl.h"
#include "url_text.h"

namespace shell::acl {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(handle, part, &raw, 0) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlTextDeleter> owned(raw);
  return std::string(raw);
}

}  // namespace

std::optional<PageUrl> parse_page_url(std::string_view url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = url_part(handle.get(), CURLUPART_SCHEME);
  auto host = url_part(handle.get(), CURLUPART_HOST);
  auto path = url_part(handle.get(), CURLUPART_PATH);
  if (!scheme || !host || !path) return std::nullopt;
  PageUrl page{detail::ascii_lower(*scheme), detail::ascii_lower(*host),
               url_part(handle.get(), CURLUPART_PORT).value_or(""), *path};
  if (page.port == detail::default_port(page.scheme)) page.port.clear();
  return page;
}

}  // namespace shell::acl
