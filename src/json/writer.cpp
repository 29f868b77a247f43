/*
 * Formats JSON text: floats in their shortest round-trip digits, strings with only the needed
 * bytes escaped, and a Writer appending to one string. The Writer keeps one flag per open
 * container and a pending-key flag; every value, key and container start passes through
 * before_value, which writes the comma and, in pretty style, the line break and indent.
 */
#include "json/writer.h"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/memory_advice.h"
#include "json/string_scan.h"

namespace valdrune::json {

Digits shortest_digits(float value) {
  value = std::fabs(value);
  if (value == 0) return {"0", 0};
  char buf[64];
  // Without a precision, scientific to_chars gives the shortest digits that read back as the same
  // float, with one digit before the point: 0.85f gives "8.5e-01".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, end - buf);  // "d.ddde±XX" or "de±XX"
  auto e = sci.find('e');
  Digits result;
  for (char c : sci.substr(0, e))
    if (c != '.') result.digits.push_back(c);
  // from_chars rejects a leading '+', so it is skipped; "-01" reads as -1, giving {"85", -1}.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), result.exponent);
  return result;
}

std::string plain_notation(float value) {
  auto [digits, exponent] = shortest_digits(value);
  std::string out = std::signbit(value) ? "-" : "";
  int n = static_cast<int>(digits.size());
  // Worked cases: {"1", -3} gives "0.001", {"15", 0} gives "1.5", and {"1", 13} gives a 1 followed
  // by thirteen zeros.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent + 1 >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(exponent + 1));
  }
  return out;
}

std::string format_f32(float value) {
  if (!std::isfinite(value)) return "null";
  float magnitude = std::fabs(value);
  // Zero goes plain too, so -0.0f keeps its sign as "-0.0".
  if (magnitude == 0 || (magnitude >= 1e-6f && magnitude < 1e13f)) {
    std::string out = plain_notation(value);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  // {"15", -7} gives "1.5e-7" and {"1", 13} gives "1e+13"; the exponent has no leading zeros.
  auto [digits, exponent] = shortest_digits(value);
  std::string out = std::signbit(value) ? "-" : "";
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += fmt::format("e{}{}", exponent < 0 ? '-' : '+', std::abs(exponent));
  return out;
}

namespace {

void append_escape(std::string& out, char ch) {
  static constexpr char hex[] = "0123456789abcdef";
  switch (ch) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    default: {
      auto c = static_cast<unsigned char>(ch);
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
}

template <class Integer>
void append_integer(std::string& out, Integer n) {
  // 24 bytes hold the longest 64-bit integer: 20 digits, or a minus sign and 19 digits.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out += '"';
  // Runs without anything to escape go in one piece: most texts are one such run.
  const char* end = text.data() + text.size();
  for (const char* run = text.data(); run != end;) {
    // Bytes of 0x80 and above are not stopped at and are copied unchanged.
    const char* special = plain_run_end<false>(run, end);
    out.append(run, static_cast<std::size_t>(special - run));
    if (special == end) break;
    append_escape(out, *special);
    run = special + 1;
  }
  out += '"';
}

void Writer::newline_indent() {
  out_ += '\n';
  // Two spaces per open container. close pops before calling this, so a closing bracket sits one
  // level left of its items.
  out_.append(2 * has_items_.size(), ' ');
}

void Writer::before_value() {
  // A value after a key stays on the key's line, with no comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = 1;
  if (style_ == Style::pretty) newline_indent();
}

void Writer::open(char c) {
  before_value();
  out_ += c;
  has_items_.push_back(0);
}

void Writer::close(char c) {
  // An empty container closes right after its bracket, as "{}" or "[]", even in pretty style.
  bool had_items = has_items_.back();
  has_items_.pop_back();
  if (style_ == Style::pretty && had_items) newline_indent();
  out_ += c;
}

void Writer::reserve(std::size_t bytes) {
  out_.reserve(bytes);
  // From 4 MiB on, the whole capacity, which may exceed bytes, goes to advise_huge_pages.
  if (bytes >= huge_text) advise_huge_pages(out_.data(), out_.capacity());
}

Writer& Writer::begin_object() {
  open('{');
  return *this;
}
Writer& Writer::end_object() {
  close('}');
  return *this;
}
Writer& Writer::begin_array() {
  open('[');
  return *this;
}
Writer& Writer::end_array() {
  close(']');
  return *this;
}
Writer& Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_ += style_ == Style::pretty ? ": " : ":";
  // The flag makes the next value skip its own comma and line break.
  after_key_ = true;
  return *this;
}
Writer& Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
  return *this;
}
Writer& Writer::number(std::uint64_t n) {
  before_value();
  append_integer(out_, n);
  return *this;
}
Writer& Writer::number(std::int64_t n) {
  before_value();
  append_integer(out_, n);
  return *this;
}
Writer& Writer::number(float f) {
  before_value();
  out_ += format_f32(f);
  return *this;
}
Writer& Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}
Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}
// It is placed like any other value, but its contents are neither checked nor re-indented.
Writer& Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

}  // namespace valdrune::json
