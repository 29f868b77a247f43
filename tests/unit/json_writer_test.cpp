/*
 * Checks the JSON writer: the text format_f32 gives floats, the escaping append_string does, and
 * the nesting and spacing Writer produces in compact and pretty style.
 */
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "json/writer.h"

namespace valdrune::json {
namespace {

// Floats get their shortest digits, and whole values keep ".0". An exponent appears for 1e13 and
// 1.5e-7 but not for 9.999e12 or 1e-6, and NaN and both infinities are written as null.
TEST(JsonWriter, FloatsInShortestFormWithTheNotationRule) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {0.85f, "0.85"},
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-2.5f, "-2.5"},
      {1440.0f, "1440.0"},
      {1e13f, "1e+13"},
      {9.999e12f, "9999000000000.0"},
      {1.5e-7f, "1.5e-7"},
      {1e-6f, "0.000001"},
      {33.333336f, "33.333336"},
      {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.value;
}

TEST(JsonWriter, StringEscapes) {
  std::string out;
  append_string(out, std::string("a\"b\\c/d\b\t\n\f\r\x01\x1f\x7f\xc3\xa4", 17));
  EXPECT_EQ(out, "\"a\\\"b\\\\c/d\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\xc3\xa4\"");
}

TEST(JsonWriter, EscapesAtAnyPositionOfALongString) {
  const std::pair<char, std::string_view> cases[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}, {'\n', "\\n"}};
  // The special byte moves over 40 positions in a string of fixed length, so escaping is checked
  // wherever the byte falls in the string.
  for (std::size_t at = 0; at < 40; ++at)
    for (auto [special, escaped] : cases) {
      std::string out;
      append_string(out, std::string(at, 'x') + special + "\x7f\xc3\xa4" + std::string(40 - at, 'y'));
      EXPECT_EQ(out, "\"" + std::string(at, 'x') + std::string(escaped) + "\x7f\xc3\xa4" +
                         std::string(40 - at, 'y') + "\"")
          << at;
    }
}

TEST(JsonWriter, CompactAndPrettyNesting) {
  auto build = [](Writer::Style style) {
    Writer w(style);
    w.begin_object()
        .key("a")
        .number(std::uint64_t{1})
        .key("b")
        .begin_object()
        .key("c")
        .boolean(true)
        .end_object();
    // An object with no members comes out as {} with no line break, even in pretty style.
    w.key("d").begin_object().end_object().key("e").null().end_object();
    return w.take();
  };
  EXPECT_EQ(build(Writer::Style::compact), R"({"a":1,"b":{"c":true},"d":{},"e":null})");
  EXPECT_EQ(build(Writer::Style::pretty),
            "{\n  \"a\": 1,\n  \"b\": {\n    \"c\": true\n  },\n  \"d\": {},\n  \"e\": null\n}");
}

}  // namespace
}  // namespace valdrune::json
