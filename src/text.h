// Small text helpers on UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace valdrune {

bool is_valid_utf8(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// The text without Unicode white space (the full White_Space property) at either end.
// Input that is not valid UTF-8 is trimmed only of the white space it does hold at its ends.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace valdrune
