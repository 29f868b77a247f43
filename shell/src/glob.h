#pragma once

#include <string_view>

namespace shell {

// Whole-text glob match: '*' stands for any run of characters ('/' included), '?' for one character.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shell
