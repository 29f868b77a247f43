#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace valdrune {
namespace {

const std::string G = default_game_url();
const std::string M = default_manifest_url();

TEST(Settings, DefaultsAndTheirTwoForms) {
  auto d = default_settings();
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
         auto s = default_settings();
         s.master_volume = std::numeric_limits<float>::max();
         s.sfx_volume = -std::numeric_limits<float>::max();
         return s;
       }()},
      {R"(["a","b",0.5])", three},
      {R"(["a","b",1e-1])",
       [] {
         auto s = default_settings();
         s.game_url = "a";
         s.manifest_url = "b";
         s.master_volume = 0.1f;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    auto read = parse_settings(c.text);
    ASSERT_TRUE(read) << c.text << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

TEST(Settings, ReadingRefuses) {
  using namespace std::string_literals;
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
  EXPECT_EQ(parse_settings("12").error(),
            "invalid type: integer `12`, expected struct ClientSettings at line 1 column 2");
  EXPECT_EQ(parse_settings(R"({"master_volume":1e39})").error(),
            "invalid value: floating point `1e+39`, expected f32 at line 1 column 21");
  EXPECT_EQ(parse_settings("{} \0\n"s).error(), "trailing characters at line 1 column 4");
  EXPECT_NE(parse_settings(R"({"fullscreen":true,"fullscreen":false})")
                .error()
                .find("duplicate field `fullscreen`"),
            std::string::npos);
}

TEST(Settings, VolumesRoundTripAsTheSameFloat) {
  for (float v : {0.1f, 0.85f, 0.3333333f, 1e-7f, 123456.7f}) {
    auto s = default_settings();
    s.master_volume = v;
    auto back = parse_settings(settings_to_json(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->master_volume, v);
  }
}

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
