#include <algorithm>

#include <fmt/format.h>
#include <url/url.h>

#include "shell/acl.h"
#include "src/ascii.h"

namespace shell::acl {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  auto invalid = [&](std::string_view why) {
    return std::unexpected(fmt::format("invalid URL pattern \"{}\": {}", text, why));
  };
  UrlPattern pattern;
  pattern.text_ = text;

  // The scheme must be non-empty and followed by "://". Only letters, digits, '+', '-' and '.' may
  // appear in it, so a glob there is refused.
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return invalid("no scheme");
  const std::string_view scheme = text.substr(0, scheme_end);
  if (!std::ranges::all_of(
          scheme, [](char c) { return detail::is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return invalid("the scheme must be given exactly");
  }
  pattern.scheme_ = detail::ascii_lower(scheme);

  std::string_view rest = text.substr(scheme_end + 3);
  const auto path_start = rest.find('/');
  if (path_start == std::string_view::npos) return invalid("no path");
  std::string_view authority = rest.substr(0, path_start);
  const std::string_view path = rest.substr(path_start);

  if (authority.find('@') != std::string_view::npos) return invalid("user information is not supported");
  // An IPv6 literal carries colons of its own; the port comes after its closing bracket.
  const auto host_end = authority.starts_with('[') ? authority.find(']') : std::string_view::size_type{0};
  if (host_end == std::string_view::npos) return invalid("unclosed IPv6 address");
  const auto colon = authority.find(':', host_end);
  std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port == "*") {
      pattern.any_port_ = true;
    } else if (is_digits(port)) {
      // The scheme's default port, as url::default_port gives it, is stored as empty, the same
      // form a pattern with no port has.
      pattern.port_ = port == url::default_port(pattern.scheme_) ? std::string() : std::string(port);
    } else {
      return invalid("the port must be a number or *");
    }
  }
  // "*.example.com" sets any_subdomain_ and keeps "example.com" as the host.
  if (host.starts_with("*.")) {
    pattern.any_subdomain_ = true;
    host.remove_prefix(2);
  }
  if (host.empty() || host.find('*') != std::string_view::npos) {
    return invalid("the host must be a name, optionally after \"*.\"");
  }
  pattern.host_ = detail::ascii_lower(host);

  const auto star = path.find('*');
  if (star != std::string_view::npos && star != path.size() - 1) return invalid("'*' may only end the path");
  pattern.path_is_prefix_ = star != std::string_view::npos;
  pattern.path_ = path.substr(0, star);
  return pattern;
}

bool UrlPattern::matches(const PageUrl& page) const {
  if (page.scheme != scheme_) return false;
  if (any_subdomain_) {
    // At least one label must come before the host: for "*.example.com", "a.example.com" matches,
    // while "example.com" (too short) and "badexample.com" (no dot before the host) do not.
    if (page.host.size() <= host_.size() + 1 || !page.host.ends_with(host_) ||
        page.host[page.host.size() - host_.size() - 1] != '.') {
      return false;
    }
  } else if (page.host != host_) {
    return false;
  }
  // Ports compare as strings, so an empty port_ matches only a page URL whose port is empty.
  if (!any_port_ && page.port != port_) return false;
  return path_is_prefix_ ? page.path.starts_with(path_) : page.path == path_;
}

}  // namespace shell::acl
