// ASCII letter case and character classes, the same under every locale.
#pragma once

#include <string>
#include <string_view>

namespace shell::detail {

constexpr bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
std::string ascii_lower(std::string_view text);

}  // namespace shell::detail
