/*
 * Checks parse_game_url and game_window_options. parse_game_url trims surrounding white space and
 * accepts only absolute URLs, returning their normalized text or a German message.
 * game_window_options turns the settings, a URL and an initialization script into the options for
 * the "game" window.
 */
#include <gtest/gtest.h>

#include "game_window/start_game.h"

namespace valdrune {
namespace {

TEST(GameUrl, TrimmedAndParsedAsAnAbsoluteUrl) {
  struct Case {
    std::string input;
    std::expected<std::string, std::string> expected;
  } cases[] = {
      {"https://valdrune.example/index.php", "https://valdrune.example/index.php"},
      {"  https://valdrune.example/index.php?page=arena \n", "https://valdrune.example/index.php?page=arena"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"custom-scheme://host/path", "custom-scheme://host/path"},
      {"https://valdrune.example/a b", "https://valdrune.example/a%20b"},
      {"", std::unexpected("Spiel-URL ist leer.")},
      {"   \t ", std::unexpected("Spiel-URL ist leer.")},
  };
  // Normalization percent-encodes the space in the path as %20, and any scheme is accepted. Text
  // that is empty after trimming gets the fixed empty-URL message.
  for (const auto& c : cases) EXPECT_EQ(parse_game_url(c.input), c.expected) << c.input;

  // A relative URL is refused. The message names the trimmed input in parentheses, followed by the
  // parser's reason, which is only checked to be non-empty.
  auto relative = parse_game_url(" index.php ");
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().starts_with("Ungültige Spiel-URL (index.php): ")) << relative.error();
  EXPECT_GT(relative.error().size(), std::string("Ungültige Spiel-URL (index.php): ").size());
}

TEST(GameWindow, OptionsFollowTheSettings) {
  auto settings = default_settings();
  settings.window_width = 800;
  settings.window_height = 600;
  // Width and height are copied from the settings unclamped, even though 800×600 is below the
  // 1024×700 minimum the options carry.
  auto options = game_window_options(settings, "https://valdrune.example/", "script");
  EXPECT_EQ(options.label, "game");
  EXPECT_EQ(options.url.kind, shell::WindowUrl::Kind::external);
  EXPECT_EQ(options.url.value, "https://valdrune.example/");
  EXPECT_EQ(options.title, "Valdrune");
  EXPECT_EQ(options.width, 800);
  EXPECT_EQ(options.height, 600);
  EXPECT_EQ(options.min_width, 1024);
  EXPECT_EQ(options.min_height, 700);
  EXPECT_TRUE(options.resizable);
  EXPECT_TRUE(options.maximizable);
  EXPECT_EQ(options.initialization_script, "script");
  EXPECT_FALSE(options.borderless_fullscreen);
  settings.fullscreen = true;
  // fullscreen alone decides borderless_fullscreen; the URL and the script play no part.
  EXPECT_TRUE(game_window_options(settings, "x", "").borderless_fullscreen);
}

}  // namespace
}  // namespace valdrune
