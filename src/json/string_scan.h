// The search for the end of a run of plain string content, shared by the JSON parser and writer: sixteen or
// eight bytes at a time, since string content is most of a record document.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace valdrune::json {

static_assert(std::endian::native == std::endian::little, "the scan takes the lowest byte of a word first");

// The first byte from p on that is a quotation mark, a backslash or a control character, or, with
// `stop_at_non_ascii`, a byte of a multi-byte sequence; end when there is none.
template <bool stop_at_non_ascii>
const char* plain_run_end(const char* p, const char* end) {
#ifdef __SSE2__
  // Sixteen bytes at a time where every x86-64 processor can: a digest is four such steps.
  const __m128i quote16 = _mm_set1_epi8('"');
  const __m128i backslash16 = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  for (; end - p >= 16; p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes from 0x80 on are below zero; unsigned, only the control characters are at most 0x1F.
    __m128i low = stop_at_non_ascii ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))
                                    : _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v);
    __m128i special =
        _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, quote16), _mm_cmpeq_epi8(v, backslash16)));
    if (int mask = _mm_movemask_epi8(special); mask != 0)
      return p + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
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
