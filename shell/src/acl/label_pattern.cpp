/*
 * Window and webview label patterns are globs kept as their source text. compile refuses only
 * empty text, and matches hands the text and the label to glob_match.
 */
#include <string>

#include "shell/acl.h"
#include "src/glob.h"

namespace shell::acl {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("invalid label pattern: empty"));
  LabelPattern pattern;
  pattern.text_ = text;
  return pattern;
}

bool LabelPattern::matches(std::string_view label) const { return glob_match(text_, label, false); }

}  // namespace shell::acl
