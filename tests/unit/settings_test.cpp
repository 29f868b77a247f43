/*
 * Checks the client settings module: the defaults and their compact and pretty JSON texts, the
 * text reader parse_settings, and the value reader settings_from_value, which takes an
 * nlohmann::json the caller has already parsed. Table tests list the texts that are accepted and
 * the texts that are refused. Accepted inputs are an object or a positional array, with missing
 * fields taking their defaults and unknown keys ignored. Refused inputs come back with a message.
 * Round-trip tests write settings and read them back through both readers, and require each volume
 * to return bit for bit.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace valdrune {
namespace {

// G and M are computed once, at static initialization, and spliced into the expected default texts
// below.
const std::string G = default_game_url();
const std::string M = default_manifest_url();

// Pins exact bytes. The compact form has no spaces, and the pretty form uses a two-space indent
// and ": ". Float volumes print with their short digits (0.85, not the double 0.8500000238…). The
// float 1.0 keeps its ".0", while integers such as 2 and 1440 do not.
TEST(Settings, DefaultsAndTheirTwoForms) {
  auto d = default_settings();
  // VALDRUNE_GAME_HOST is a macro joined by literal concatenation, so the expectation follows
  // whatever host the build defines.
  EXPECT_EQ(d.game_url, "https://" VALDRUNE_GAME_HOST "/index.php");
  EXPECT_EQ(d.manifest_url, "https://" VALDRUNE_GAME_HOST "/public/api/client_manifest.php");
  EXPECT_EQ(settings_to_json(d),
            "{\"game_url\":\"" + G + "\",\"manifest_url\":\"" + M +
                "\",\"master_volume\":0.85,\"sfx_volume\":1.0,\"music_volume\":0.75,\"graphics_level\":2,"
                "\"fullscreen\":false,\"window_width\":1440,\"window_height\":900}");
  EXPECT_EQ(settings_to_pretty_json(d),
            "{\n  \"game_url\": \"" + G + "\",\n  \"manifest_url\": \"" + M +
                "\",\n  \"master_volume\": 0.85,\n  \"sfx_volume\": 1.0,\n  \"music_volume\": 0.75,\n"
                "  \"graphics_level\": 2,\n  \"fullscreen\": false,\n  \"window_width\": 1440,\n"
                "  \"window_height\": 900\n}");
}

// The array form is positional, in the same field order as the JSON object, and "[]" leaves every
// field at its default. An unknown key is ignored even when it carries a wrong type, such as
// "Fullscreen":1, which differs from a real key only in case. Trailing white space after the value
// is allowed.
TEST(Settings, ReadingAcceptsAndDefaults) {
  auto with_game = default_settings();
  with_game.game_url = "x";
  auto three = default_settings();
  three.game_url = "a";
  three.manifest_url = "b";
  three.master_volume = 0.5f;
  struct Case {
    std::string text;
    ClientSettings expected;
  } cases[] = {
      {"{}", default_settings()},
      {"[]", default_settings()},
      {R"({"game_url":"x"})", with_game},
      {R"({"game_url":"x","Fullscreen":1,"other":{"deep":[null]}})", with_game},
      {"{} \n\r\t", default_settings()},
      {R"({"master_volume":3.4028235e38,"sfx_volume":-3.4028235e38})",
       [] {
         // 3.4028235e38 is the printed largest float, so it must read to exactly max() and not
         // round up to infinity.
         auto s = default_settings();
         s.master_volume = std::numeric_limits<float>::max();
         s.sfx_volume = -std::numeric_limits<float>::max();
         return s;
       }()},
      {R"(["a","b",0.5])", three},
      {R"(["a","b",1e-1])",
       [] {
         // The exponent form 1e-1 must narrow to the same float as the literal 0.1f.
         auto s = default_settings();
         s.game_url = "a";
         s.manifest_url = "b";
         s.master_volume = 0.1f;
         return s;
       }()},
  };
  // Each case must be accepted and must compare equal to its expected struct; the reader's message
  // is printed if it is refused.
  for (const auto& c : cases) {
    auto read = parse_settings(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// Refused cases: a value of the wrong JSON type, integers outside a field's range or written as
// 2.0, null for a string, a repeated key, and an array with a wrong element or with ten entries.
// Also refused: text after the value, a byte-order mark, and a top level that is empty or is not
// an object or array. Floats beyond float range and embedded NUL bytes are refused too.
TEST(Settings, ReadingRefuses) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL and what follows it inside the std::string; without it, "{} \0\n"
  // would shrink to "{} ", which is accepted.
  const std::string cases[] = {
      R"({"master_volume":"0.5"})",
      R"({"fullscreen":1})",
      R"({"graphics_level":256})",
      R"({"graphics_level":2.0})",
      R"({"graphics_level":-1})",
      R"({"window_width":-1})",
      R"({"window_width":4294967296})",
      R"({"game_url":null})",
      R"({"fullscreen":true,"fullscreen":false})",
      R"(["a","b","c"])",
      R"(["a","b",1,1,1,1,false,1,1,1])",
      "{} x",
      "\xEF\xBB\xBF{}",
      "",
      "null",
      "\"text\"",
      "true",
      "12",
      R"({"master_volume":1e39})",
      R"({"sfx_volume":-1e39})",
      R"({"music_volume":3.5e38})",
      R"(["a","b",1e39])",
      "{}\0garbage"s,
      "{} \0\n"s,
      "{\"game_url\":\"a\0b\"}"s,
  };
  for (const auto& text : cases) EXPECT_FALSE(parse_settings(text)) << text;
  // The column points at the last byte read. For "12" that is byte 2. For {"master_volume":1e39}
  // it is byte 21: the brace is byte 1, the quoted key bytes 2–16, the colon byte 17 and the
  // number bytes 18–21.
  EXPECT_EQ(parse_settings("12").error(),
            "invalid type: integer `12`, expected struct ClientSettings at line 1 column 2");
  EXPECT_EQ(parse_settings(R"({"master_volume":1e39})").error(),
            "invalid value: floating point `1e+39`, expected f32 at line 1 column 21");
  // Column 4 is the NUL: brace 1, closing brace 2, space 3, NUL 4.
  EXPECT_EQ(parse_settings("{} \0\n"s).error(), "trailing characters at line 1 column 4");
  // Only the substring is pinned, so the position that follows it in the message may vary.
  EXPECT_NE(parse_settings(R"({"fullscreen":true,"fullscreen":false})")
                .error()
                .find("duplicate field `fullscreen`"),
            std::string::npos);
}

// settings_to_json must write enough digits that values such as 0.3333333f and 1e-7f come back as
// exactly the same float.
TEST(Settings, VolumesRoundTripAsTheSameFloat) {
  for (float v : {0.1f, 0.85f, 0.3333333f, 1e-7f, 123456.7f}) {
    auto s = default_settings();
    s.master_volume = v;
    auto back = parse_settings(settings_to_json(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->master_volume, v);
  }
}

// Both readers: the file's text, and the page's argument as the shell has parsed it.
struct BothReadings {
  std::expected<ClientSettings, std::string> file, page;
};
// nlohmann::json::parse throws on malformed text, so read_both is only given text that the json
// library accepts.
BothReadings read_both(const std::string& text) {
  return {parse_settings(text), settings_from_value(nlohmann::json::parse(text))};
}

// Besides the listed patterns, the stride 65521 yields 65,550 values from 0 up to 0xffffffff.
// Roughly one in 256 of them has an all-ones exponent (infinity or NaN) and is skipped, which is
// why more than 60,000 must be compared.
TEST(Settings, EveryVolumeWrittenReadsBackBitForBit) {
  // Read through a double first, 7.038531e-26 (the float 0x15ae43fd) rounds twice and becomes 0x15ae43fe.
  std::vector<std::uint32_t> patterns{0x15ae43fd, 0x00000001, 0x007fffff, 0x00800000,
                                      0x7f7fffff, 0x80000000, 0x358637bd, 0x3f59999a};
  // The counter is 64-bit because a uint32_t would wrap after 0xffffffff and the loop would never
  // end.
  for (std::uint64_t bits = 0; bits <= 0xffffffff; bits += 65521)
    patterns.push_back(static_cast<std::uint32_t>(bits));
  int compared = 0;
  for (std::uint32_t bits : patterns) {
    float volume = std::bit_cast<float>(bits);
    if (!std::isfinite(volume)) continue;  // written as null, which no reader takes for a number
    auto s = default_settings();
    s.music_volume = volume;
    // Both the compact and the pretty text must survive both readers.
    for (const auto& written : {settings_to_json(s), settings_to_pretty_json(s)}) {
      auto [file, page] = read_both(written);
      ASSERT_TRUE(file && page) << written;
      // Comparing bits rather than floats makes minus zero (0x80000000) and any one-unit drift
      // count as failures.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(file->music_volume), bits) << written;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(page->music_volume), bits) << written;
    }
    ++compared;
  }
  EXPECT_GT(compared, 60000);
}

TEST(Settings, MinusZeroReadsTheSameInBothReaders) {
  // "-0" is the integer zero, written with a sign: a whole number from 0 up, so the unsigned fields take it.
  struct Row {
    std::string text;
    bool accepted;
    std::uint32_t volume_bits = 0x3f59999a;  // master_volume, 0.85 when the text leaves it alone
    // Members after accepted default to what default_settings gives (0.85 bits, level 2, width
    // 1440), so a row spells out fields only up to the last one it changes. The second row
    // therefore repeats level 2 in order to set width 0.
    unsigned level = 2, width = 1440;
  } rows[] = {
      {R"({"graphics_level":-0})", true, 0x3f59999a, 0},
      {R"({"window_width":-0,"window_height":-0})", true, 0x3f59999a, 2, 0},
      {R"(["a","b",0.85,1,0.75,-0])", true, 0x3f59999a, 0},
      {R"({"master_volume":-0})", true, 0x00000000},
      {R"({"master_volume":-0.0})", true, 0x80000000},
      {R"({"master_volume":-0e5})", true, 0x80000000},
      {R"({"graphics_level":-1})", false},
      {R"({"window_width":-0.0})", false},
      {R"({"graphics_level":-0e0})", false},
  };
  // An integer minus zero reads as +0.0 (bits 0), while -0.0 and -0e5 are floats and keep the sign
  // (0x80000000). The same float forms are refused by the unsigned fields.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto [file, page] = read_both(row.text);
    ASSERT_EQ(file.has_value(), row.accepted) << (file ? "" : file.error());
    ASSERT_EQ(page.has_value(), row.accepted) << (page ? "" : page.error());
    if (!row.accepted) continue;
    EXPECT_EQ(*file, *page);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(file->master_volume), row.volume_bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(page->master_volume), row.volume_bits);
    // Only the file reading is checked here, because the struct equality above already ties the
    // page reading to it.
    EXPECT_EQ(file->graphics_level, row.level);
    EXPECT_EQ(file->window_width, row.width);
  }
}

// The value reader applies the text reader's rules: missing fields default, 2.0 and -5 are refused
// for unsigned fields, and a top-level string is refused.
TEST(Settings, FromAParsedValue) {
  auto value = nlohmann::json::parse(R"({"window_height":600,"fullscreen":true})");
  auto s = settings_from_value(value);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->window_height, 600u);
  EXPECT_TRUE(s->fullscreen);
  EXPECT_EQ(s->window_width, 1440u);
  EXPECT_FALSE(settings_from_value(nlohmann::json::parse(R"({"graphics_level":2.0})")));
  EXPECT_FALSE(settings_from_value(nlohmann::json::parse(R"({"window_width":-5})")));
  EXPECT_FALSE(settings_from_value(nlohmann::json::parse(R"("x")")));
  // A volume that would narrow to infinity is refused, so no save can write one that the next start refuses.
  for (const char* volume :
       {R"({"master_volume":1e39})", R"({"sfx_volume":-1e39})", R"({"music_volume":3.5e38})"}) {
    auto refused = settings_from_value(nlohmann::json::parse(volume));
    ASSERT_FALSE(refused) << volume;
    EXPECT_TRUE(refused.error().starts_with("invalid value: floating point `")) << refused.error();
  }
}

TEST(Settings, TextsAreEscapedAndReadBack) {
  auto s = default_settings();
  s.game_url = "a\"b\\c\n\x01 ä/";
  EXPECT_NE(settings_to_json(s).find(R"("a\"b\\c\n\u0001 ä/")"), std::string::npos);
  EXPECT_EQ(parse_settings(settings_to_json(s)), s);
}

}  // namespace
}  // namespace valdrune
