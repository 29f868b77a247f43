// The one JSON writer for every record the launcher writes: keys in the order they are given,
// strings escaped minimally, 32-bit floats in their shortest form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace valdrune::json {

// Shortest decimal digits that read back as the same float, and the decimal exponent of the first digit:
// 0.85f → {"85", -1}; 1e13f → {"1", 13}. Zero gives {"0", 0}.
struct Digits {
  std::string digits;
  int exponent = 0;
};
Digits shortest_digits(float value);

// Shortest digits in plain decimal notation, whole numbers without a point: 1.0f → "1", 1e13f →
// "10000000000000".
std::string plain_notation(float value);

// A 32-bit float as JSON: plain from 1e-6 up to (not including) 1e13 with ".0" for whole numbers,
// otherwise "1e+13" / "1.5e-7"; null when not finite.
std::string format_f32(float value);

// A JSON string literal.
void append_string(std::string& out, std::string_view text);

class Writer {
 public:
  enum class Style { compact, pretty };
  explicit Writer(Style style = Style::compact) : style_(style) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& number(std::uint64_t n);
  Writer& number(std::int64_t n);
  Writer& number(std::uint32_t n) { return number(static_cast<std::uint64_t>(n)); }
  Writer& number(std::uint8_t n) { return number(static_cast<std::uint64_t>(n)); }
  Writer& number(float f);
  Writer& boolean(bool b);
  Writer& null();
  // An already formed JSON text, written as one value.
  Writer& raw(std::string_view json);

  // Room for a text of about this many bytes, so that a large one is not copied as it grows.
  void reserve(std::size_t bytes);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char c);
  void close(char c);
  void newline_indent();

  static constexpr std::size_t huge_text = std::size_t{4} << 20;

  Style style_;
  std::string out_;
  std::vector<char> has_items_;  // one per open container: whether it holds a value yet
  bool after_key_ = false;
};

}  // namespace valdrune::json
