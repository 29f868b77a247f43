/*
 * Reduces a page URL to its scheme, host, port and path for remote-context checks. A URL that
 * fails to parse or has an empty host yields nothing, so no remote grant can match that page.
 */
#include <url/url.h>

#include "shell/acl.h"

namespace shell::acl {

std::optional<PageUrl> parse_page_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  return PageUrl{std::move(parsed->scheme), std::move(parsed->host), std::move(parsed->port),
                 std::move(parsed->path)};
}

}  // namespace shell::acl
