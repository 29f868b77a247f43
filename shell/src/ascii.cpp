/*
 * Lowercases ASCII letters only, so results never depend on the current locale.
 */
#include "src/ascii.h"

namespace shell::detail {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

}  // namespace shell::detail
