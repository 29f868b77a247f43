// The scalars of JSON text (strings, numbers, true, false and null), each read from its first byte to past
// its end. Both readers of this folder read them here, so they accept the same texts and hand over the same
// values.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "json/string_scan.h"
#include "json/value.h"

namespace valdrune::json {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

class Scanner {
 public:
  Scanner(const char* position, const char* end) : p_(position), end_(end) {}

  const char* position() const { return p_; }
  void move_to(const char* position) { p_ = position; }

  // A value that is not an array or object, from the current position, which is inside the text, to past its
  // end: its kind and content, but not its offset. False at a fault in it.
  bool scalar(Value& v) {
    switch (*p_) {
      case '"':
        v.kind = Kind::string;
        return string(v.string, decoded_);
      case 't':
        v.kind = Kind::boolean;
        v.boolean = true;
        return literal("true");
      case 'f':
        v.kind = Kind::boolean;
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number(v);
    }
  }

  // From the opening quotation mark to past the closing one; the content decoded, into `decoded` when it
  // holds an escape.
  bool string(std::string_view& content, std::string& decoded) {
    const char* start = ++p_;
    for (;;) {
      p_ = plain_run_end<true>(p_, end_);
      if (p_ == end_) return false;
      if (*p_ == '"') {
        content = {start, static_cast<std::size_t>(p_++ - start)};
        return true;
      }
      if (*p_ == '\\') break;
      if (!multibyte()) return false;
    }
    decoded.assign(start, p_);
    for (;;) {
      if (p_ == end_) return false;
      if (*p_ == '"') {
        ++p_;
        content = decoded;
        return true;
      }
      const char* run = p_;
      if (*p_ == '\\') {
        if (!escape(decoded)) return false;
      } else if (multibyte()) {
        decoded.append(run, p_);
      } else {
        return false;
      }
      run = p_;
      p_ = plain_run_end<true>(p_, end_);
      decoded.append(run, p_);
    }
  }

 protected:
  const char* p_;
  const char* end_;

 private:
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  // Past one well-formed UTF-8 sequence of two to four bytes; false at anything else.
  bool multibyte() {
    if (static_cast<unsigned char>(*p_) < 0x80) return false;
    auto length = utf8_sequence_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
    p_ += length;
    return length != 0;
  }

  // From the backslash to past the escape; its character appended to `out`.
  bool escape(std::string& out) {
    if (end_ - p_ < 2) return false;
    char e = p_[1];
    p_ += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    char32_t cp = 0;
    if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      char32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool hex4(char32_t& cp) {
    if (end_ - p_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      char c = *p_++;
      int digit = is_digit(c) ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
      if (digit < 0) return false;
      cp = (cp << 4) | static_cast<char32_t>(digit);
    }
    return true;
  }

  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool digits() {
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  // The kinds as the library gives them: an integer is signed when it has a minus sign (but -0 is the
  // unsigned zero), unsigned otherwise, and a double, with its text, when it does not fit 64 bits or has a
  // fraction or an exponent.
  bool number(Value& v) {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    const char* first = p_;
    std::uint64_t whole = 0;
    if (*p_ == '0') {
      ++p_;
    } else {
      for (; p_ != end_ && is_digit(*p_); ++p_) whole = whole * 10 + static_cast<std::uint64_t>(*p_ - '0');
    }
    // The integers of the records, sizes and times: up to 18 digits fit either kind without a check.
    if (p_ - first <= 18 && (p_ == end_ || (*p_ != '.' && (*p_ | 0x20) != 'e'))) {
      if (negative && whole != 0) {
        v.kind = Kind::integer;
        v.integer = -static_cast<std::int64_t>(whole);
      } else {
        v.kind = Kind::unsigned_integer;
        v.unsigned_integer = whole;
      }
      return true;
    }
    return other_number(v, start);
  }

  // The rest of a number that is not such an integer, from past its whole digits.
  bool other_number(Value& v, const char* start) {
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      integral = false;
    }
    if (p_ != end_ && (*p_ | 0x20) == 'e') {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      integral = false;
    }
    if (integral && *start == '-' && std::from_chars(start, p_, v.integer).ec == std::errc{}) {
      v.kind = v.integer == 0 ? Kind::unsigned_integer : Kind::integer;
      return true;
    }
    if (integral && *start != '-' && std::from_chars(start, p_, v.unsigned_integer).ec == std::errc{}) {
      v.kind = Kind::unsigned_integer;
      return true;
    }
    v.kind = Kind::floating;
    v.number_text = {start, static_cast<std::size_t>(p_ - start)};
    if (std::from_chars(start, p_, v.floating).ec == std::errc::result_out_of_range) {
      if (too_large(start, p_)) return false;
      v.floating = *start == '-' ? -0.0 : 0.0;
    }
    return true;
  }

  // A number that std::from_chars found out of range: whether it is too large for a double (a fault, as
  // for the library), else too small (it reads as zero, as strtod gives it). The two lie hundreds of
  // powers of ten apart, so the power of ten of the first digit tells them apart.
  static bool too_large(const char* p, const char* end) {
    if (*p == '-') ++p;
    long long power = 0;
    bool leading = true;
    for (; p != end && is_digit(*p); ++p) {
      if (*p != '0') leading = false;
      if (!leading) ++power;
    }
    if (p != end && *p == '.')
      for (++p; p != end && is_digit(*p) && leading; ++p) {
        if (*p != '0') leading = false;
        if (leading) --power;
      }
    while (p != end && is_digit(*p)) ++p;
    if (p != end) {  // the exponent
      ++p;
      bool negative = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      long long exponent = 0;
      for (; p != end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
      power += negative ? -exponent : exponent;
    }
    return power > 0;
  }

  std::string decoded_;  // the last value string that held an escape
};

}  // namespace valdrune::json
