#include <fmt/format.h>

#include "shell/acl.h"

namespace shell::acl {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("invalid label pattern: empty"));
  LabelPattern pattern;
  pattern.text_ = text;
  std::string_view rest = text;
  for (auto star = rest.find('*'); star != std::string_view::npos; star = rest.find('*')) {
    pattern.pieces_.emplace_back(rest.substr(0, star));
    rest.remove_prefix(star + 1);
  }
  pattern.pieces_.emplace_back(rest);
  return pattern;
}

bool LabelPattern::matches(std::string_view label) const {
  if (pieces_.size() == 1) return label == pieces_.front();
  // The first piece anchors the start and the last the end; the middle ones are found left to right, which
  // is enough for '*' alone.
  const std::string& first = pieces_.front();
  const std::string& last = pieces_.back();
  if (label.size() < first.size() + last.size() || !label.starts_with(first) || !label.ends_with(last)) {
    return false;
  }
  std::string_view middle = label.substr(first.size(), label.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces_.size(); ++i) {
    const auto at = middle.find(pieces_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces_[i].size());
  }
  return true;
}

}  // namespace shell::acl
