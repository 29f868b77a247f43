// The reader of JSON text: one pass over the bytes, each value handed to its reader as soon as it is
// complete, strings passed as views of the text unless they hold an escape. It hands over exactly what
// parse_with_library does, in the same order and with the same positions (the tests hold it to that), so a
// reader fails at the same value with the same message. A fault in the text itself is worded by that parser,
// which reads the text again: such faults are rare, and its messages are the ones the records have always
// given.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "base/text.h"
#include "json/dispatch.h"
#include "json/string_scan.h"

namespace valdrune::json {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A number that std::from_chars found out of range: whether it is too large for a double (a fault, as
// for the library), else too small (it reads as zero, as strtod gives it). The two lie hundreds of
// powers of ten apart, so the power of ten of the first digit tells them apart.
bool too_large(const char* p, const char* end) {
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

void append_utf8(std::string& out, char32_t cp) {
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

class Parser {
 public:
  Parser(std::string_view text, ContainerReader& document)
      : source_{text}, begin_(text.data()), p_(begin_), end_(begin_ + text.size()), dispatcher_(document) {}

  // False when it stopped at a fault: a reader's (message()) or the text's (syntax_fault()).
  bool run() {
    if (!value()) return false;
    for (;;) {  // after a value: a separator, a closing bracket, or the end of the text
      skip_white();
      if (dispatcher_.depth() == 0) return p_ == end_ || syntax();
      if (p_ == end_) return syntax();
      char c = *p_++;
      bool object = in_object_[dispatcher_.depth()];
      if (c == ',') {
        if (!(object ? member() : value())) return false;
      } else if (c != (object ? '}' : ']')) {
        return syntax();
      } else if (!check(dispatcher_.close())) {
        return false;
      }
    }
  }

  bool syntax_fault() const { return syntax_; }
  std::string& message() { return message_; }

 private:
  bool syntax() {
    syntax_ = true;
    return false;
  }
  bool check(Status status) {
    if (status) return true;
    message_ = std::move(status.error());
    return false;
  }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  void skip_white() {
    while (p_ != end_ && is_white(*p_)) ++p_;
  }

  // One value; an array or object only as far as its first member's value.
  bool value() {
    skip_white();
    if (p_ == end_) return syntax();
    if (*p_ == '{' || *p_ == '[') return container();
    Value v;
    return scalar(v) && check(dispatcher_.scalar(v));
  }

  // From the opening bracket to its first value, or to its end when it is empty.
  bool container() {
    bool object = *p_++ == '{';
    Value v;
    v.kind = object ? Kind::object : Kind::array;
    v.offset = offset();
    if (!check(dispatcher_.open(v, source_))) return false;
    in_object_[dispatcher_.depth()] = object;
    skip_white();
    if (p_ != end_ && *p_ == (object ? '}' : ']')) {
      ++p_;
      return check(dispatcher_.close());
    }
    return object ? member() : value();
  }

  // A member: key, colon and value. A scalar value goes to the reader together with its key; otherwise, and
  // before a fault after the key, the key goes alone, as nlohmann's parser hands it over.
  bool member() {
    skip_white();
    if (p_ == end_ || *p_ != '"') return syntax();
    std::string_view key;
    if (!string(key, decoded_key_)) return false;
    skip_white();
    bool colon = p_ != end_ && *p_ == ':';
    if (colon) {
      ++p_;
      skip_white();
    }
    if (!colon || p_ == end_ || *p_ == '{' || *p_ == '[') {
      if (!check(dispatcher_.key(key))) return false;
      return colon ? value() : syntax();
    }
    Value v;
    if (!scalar(v)) return check(dispatcher_.key(key)) && syntax();
    return check(dispatcher_.member(key, v));
  }

  // A value that is not an array or object, up to its end; false at a fault in it.
  bool scalar(Value& v) {
    switch (*p_) {
      case '"':
        v.kind = Kind::string;
        if (!string(v.string, decoded_)) return false;
        break;
      case 't':
        if (!literal("true")) return false;
        v.kind = Kind::boolean;
        v.boolean = true;
        break;
      case 'f':
        if (!literal("false")) return false;
        v.kind = Kind::boolean;
        break;
      case 'n':
        if (!literal("null")) return false;
        break;
      default:
        if (!number(v)) return false;
    }
    v.offset = offset();
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return syntax();
    p_ += word.size();
    return true;
  }

  // From the opening quotation mark to past the closing one; the content decoded, into `decoded` when it
  // holds an escape.
  bool string(std::string_view& content, std::string& decoded) {
    const char* start = ++p_;
    for (;;) {
      p_ = plain_run_end<true>(p_, end_);
      if (p_ == end_) return syntax();
      if (*p_ == '"') {
        content = {start, static_cast<std::size_t>(p_++ - start)};
        return true;
      }
      if (*p_ == '\\') break;
      if (!multibyte()) return syntax();
    }
    decoded.assign(start, p_);
    for (;;) {
      if (p_ == end_) return syntax();
      if (*p_ == '"') {
        ++p_;
        content = decoded;
        return true;
      }
      const char* run = p_;
      if (*p_ == '\\') {
        if (!escape(decoded)) return syntax();
      } else if (multibyte()) {
        decoded.append(run, p_);
      } else {
        return syntax();
      }
      run = p_;
      p_ = plain_run_end<true>(p_, end_);
      decoded.append(run, p_);
    }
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
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return syntax();
    if (*p_ == '0')
      ++p_;
    else
      digits();
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return syntax();
      integral = false;
    }
    if (p_ != end_ && (*p_ | 0x20) == 'e') {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return syntax();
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
      if (too_large(start, p_)) return syntax();
      v.floating = *start == '-' ? -0.0 : 0.0;
    }
    return true;
  }

  Source source_;
  const char* begin_;
  const char* p_;
  const char* end_;
  Dispatcher dispatcher_;
  std::array<bool, max_depth + 1> in_object_{};  // by depth
  std::string decoded_;                          // the last value string that held an escape
  std::string decoded_key_;                      // the last key that held one
  bool syntax_ = false;
  std::string message_;
};

}  // namespace

Status parse(std::string_view text, ContainerReader& document) {
  Parser parser(text, document);
  if (parser.run()) return {};
  if (!parser.syntax_fault()) return std::unexpected(std::move(parser.message()));
  if (auto worded = parse_with_library(text, skipping_reader()); !worded) return worded;
  // Only if the two parsers disagreed, which the tests rule out: still a refusal, never half a record.
  return std::unexpected("syntax error" + Source{text}.at(text.size()));
}

}  // namespace valdrune::json
