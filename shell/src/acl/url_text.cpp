/*
 * Locale-independent lowercasing, and the default port of the schemes that have one, for comparing
 * URL patterns with page addresses.
 */
#include "url_text.h"

#include <algorithm>

namespace shell::acl::detail {

// Only 'A' to 'Z' change, so bytes above 127 and UTF-8 text pass through as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

}  // namespace shell::acl::detail
