// A digest as a record holds it: the 64 hex digits of a SHA-256 kept in place, so that the long lists of
// files and index entries allocate nothing for them. A longer text, which no SHA-256 is but a server may
// send, is kept whole on the heap.
#pragma once

#include <fmt/format.h>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace valdrune::sync {

class DigestText {
 public:
  static constexpr std::size_t in_place = 64;

  DigestText() = default;
  DigestText(std::string_view text) { assign(text); }
  DigestText(const char* text) : DigestText(std::string_view(text)) {}
  DigestText(const std::string& text) : DigestText(std::string_view(text)) {}

  void assign(std::string_view text) {
    size_ = text.size();
    if (size_ <= in_place) {
      text.copy(place_.data(), size_);
      heap_.clear();
    } else {
      heap_.assign(text);
    }
  }

  std::string_view view() const {
    return size_ <= in_place ? std::string_view(place_.data(), size_) : std::string_view(heap_);
  }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const DigestText& a, const DigestText& b) { return a.view() == b.view(); }

 private:
  std::array<char, in_place> place_{};
  std::size_t size_ = 0;
  std::string heap_;
};

}  // namespace valdrune::sync

template <>
struct fmt::formatter<valdrune::sync::DigestText> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const valdrune::sync::DigestText& digest, Context& context) const {
    return fmt::formatter<std::string_view>::format(digest.view(), context);
  }
};
