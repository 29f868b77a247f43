// Small text helpers on UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace valdrune {

bool is_valid_utf8(std::string_view text);

// The length of the well-formed UTF-8 sequence that begins at text[i] (i < size); 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// The text without Unicode white space (the full White_Space property) at either end.
// Input that is not valid UTF-8 is trimmed only of the white space it does hold at its ends.
std::string_view trim_unicode_white_space(std::string_view text);

// ASCII case and character classes, the same under every locale.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace valdrune
