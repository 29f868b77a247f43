#include "src/glob.h"

namespace shell {

bool glob_match(std::string_view pattern, std::string_view text, bool question_mark_matches_one) {
  // Greedy with one back-track point, the last star seen: enough for '*' and '?', and never exponential. A
  // star of the pattern is tried before anything else, so that a '*' in the text is only another character.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               ((question_mark_matches_one && pattern[p] == '?') || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace shell
