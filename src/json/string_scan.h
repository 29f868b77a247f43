// The search for the end of a run of plain string content, shared by the JSON parser and writer: eight bytes
// at a time, since string content is most of a record document.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace valdrune::json {

static_assert(std::endian::native == std::endian::little, "the scan takes the lowest byte of a word first");

// The first byte from p on that is a quotation mark, a backslash or a control character, or, with
// `stop_at_non_ascii`, a byte of a multi-byte sequence; end when there is none.
template <bool stop_at_non_ascii>
const char* plain_run_end(const char* p, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  // In each word the high bit is set for every such byte, and wrongly only for bytes above the first one.
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t quote = w ^ (ones * '"');
    std::uint64_t backslash = w ^ (ones * '\\');
    std::uint64_t control = w - ones * 0x20;
    std::uint64_t special = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                            (stop_at_non_ascii ? control | w : control & ~w);
    special &= highs;
    if (special != 0) return p + std::countr_zero(special) / 8;
  }
  for (; p != end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\' || (stop_at_non_ascii && c >= 0x80)) break;
  }
  return p;
}

}  // namespace valdrune::json
