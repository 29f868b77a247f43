#pragma once

#include <string_view>

namespace shell {

// Whole-text wildcard match: '*' stands for any run of characters ('/' included); '?' stands for one
// character when `question_mark_matches_one`, and for itself otherwise. The one matcher of the shell's
// patterns.
bool glob_match(std::string_view pattern, std::string_view text, bool question_mark_matches_one = true);

}  // namespace shell
