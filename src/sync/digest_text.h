// A digest as a record holds it: the 64 hex digits of a SHA-256 kept in place, so that the long lists of
// files and index entries allocate nothing for them. A longer text, which no SHA-256 is but a server may
// send, is kept whole on the heap.
#pragma once

#include <fmt/format.h>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace valdrune::sync {

class DigestText {
 public:
  static constexpr std::size_t in_place = 64;

  DigestText() = default;
  DigestText(std::string_view text) { assign(text); }
  DigestText(const char* text) : DigestText(std::string_view(text)) {}
  DigestText(const std::string& text) : DigestText(std::string_view(text)) {}
  DigestText(const DigestText& other) { assign(other.view()); }
  DigestText(DigestText&& other) noexcept { take(other); }
  DigestText& operator=(const DigestText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  DigestText& operator=(DigestText&& other) noexcept {
    take(other);
    return *this;
  }

  void assign(std::string_view text) {
    if (text.size() <= in_place) {
      text.copy(place_.data(), text.size());
      heap_.reset();
    } else {
      auto heap = std::make_unique_for_overwrite<char[]>(text.size());
      text.copy(heap.get(), text.size());
      heap_ = std::move(heap);
    }
    size_ = text.size();
  }

  std::string_view view() const {
    return size_ <= in_place ? std::string_view(place_.data(), size_) : std::string_view(heap_.get(), size_);
  }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  friend bool operator==(const DigestText& a, const DigestText& b) { return a.view() == b.view(); }

 private:
  // Safe for `other` being this text itself.
  void take(DigestText& other) noexcept {
    if (other.size_ <= in_place) std::memmove(place_.data(), other.place_.data(), other.size_);
    heap_ = std::move(other.heap_);
    size_ = std::exchange(other.size_, 0);
  }

  // Only the first size_ characters are ever read: a new record of a long list need not clear the rest.
  std::array<char, in_place> place_;
  std::size_t size_ = 0;
  std::unique_ptr<char[]> heap_;  // only for a text longer than in_place
};

}  // namespace valdrune::sync

template <>
struct fmt::formatter<valdrune::sync::DigestText> : fmt::formatter<std::string_view> {
  template <class Context>
  auto format(const valdrune::sync::DigestText& digest, Context& context) const {
    return fmt::formatter<std::string_view>::format(digest.view(), context);
  }
};
