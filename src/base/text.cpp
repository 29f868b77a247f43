/*
 * Decodes UTF-8 one sequence at a time with decode_at, which accepts only shortest-form sequences
 * of code points up to 0x10FFFF outside the surrogates; validation, lossy repair and white-space
 * trimming all step through text with it. The ASCII helpers compare and lower byte by byte through
 * the one-character ascii_lower.
 */
#include "base/text.h"

#include <cstdint>

namespace valdrune {
namespace {

// Decodes one well-formed UTF-8 sequence at text[i]; 0 length when ill-formed.
struct Decoded {
  char32_t code_point = 0;
  std::size_t length = 0;
};

Decoded decode_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  // A sequence cut short by the end of the text is ill-formed.
  if (i + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Example: C0 80 decodes to 0, below the minimum of 0x80 for two bytes, so this overlong form is
  // rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) { return decode_at(text, i).length; }

std::string to_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = decode_at(text, i);
    if (d.length == 0) {
      // Each ill-formed byte becomes one U+FFFD and decoding resumes at the next byte, so E2 82 41
      // gives two U+FFFD and then A.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, d.length));
      i += d.length;
    }
  }
  return out;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode_at(text, begin);
    if (d.length == 0 || !is_white_space(d.code_point)) break;
    begin += d.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence (at most four bytes).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    auto d = decode_at(text, start);
    // If the bytes from start to end are not exactly one well-formed sequence, for instance a
    // stray continuation byte, trimming stops there.
    if (d.length != end - start || !is_white_space(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Differing lengths rule out a match before any byte is compared.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace valdrune
