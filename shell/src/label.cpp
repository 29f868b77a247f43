/*
 * Checks a label against a fixed ASCII character set, so "main-1" passes while "main window" and
 * an empty label fail.
 */
#include "src/label.h"

#include "src/ascii.h"

namespace shell {

bool valid_label(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!(detail::is_ascii_alnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

}  // namespace shell
