/*
 * Tests plain_decimal and the init script the game window injects. plain_decimal is checked
 * directly; the script is written to a temporary file and run under Node.js by a fixture that
 * supplies a minimal page and prints, as JSON, what the script left in it. The script tests then
 * compare fields of that JSON: storage keys and values in write order, added styles, classes and
 * flags, including a mode where storage throws.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game_window/client_script.h"
#include "settings/settings.h"

namespace valdrune {
namespace {

TEST(PlainDecimal, ShortestDigitsWithoutExponentOrPoint) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{1.0f, "1"},   {0.85f, "0.85"},   {0.75f, "0.75"},      {0.0f, "0"},
               {1.5f, "1.5"}, {-0.25f, "-0.25"}, {1e-7f, "0.0000001"}, {1e13f, "10000000000000"},
               {0.1f, "0.1"}};
  // Streaming the value makes a failure show which input it was.
  for (const auto& c : cases) EXPECT_EQ(plain_decimal(c.value), c.text) << c.value;
}

// Runs the script in Node.js against a minimal page and returns what it left behind.
nlohmann::json run_in_node(const std::string& script, const char* mode = "") {
  // The pid in the name keeps test processes running side by side from sharing one file.
  auto file =
      std::filesystem::temp_directory_path() / ("client-script-" + std::to_string(::getpid()) + ".js");
  std::ofstream(file) << script;
  // The path is wrapped in single quotes for the shell; mode is passed to the fixture as a further
  // argument.
  std::string command =
      "node " SOURCE_DIR "/tests/fixtures/run_client_script.js '" + file.string() + "' " + mode;
  // pclose is the deleter, so the pipe is closed and node waited for when pipe is destroyed on
  // return, after the file is removed.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  std::filesystem::remove(file);
  // parse throws when node prints anything other than JSON.
  return nlohmann::json::parse(out);
}

// The default origin is a JSON string literal with its quotes, since the script inserts the origin
// as JSON text.
std::string script_for(const ClientSettings& s, std::string_view origin = R"("http://127.0.0.1:4242")") {
  return client_init_script(origin, settings_to_json(s), s.master_volume, s.sfx_volume, s.music_volume,
                            s.graphics_level);
}

TEST(ClientScript, DefaultsInAPage) {
  auto page = run_in_node(script_for(default_settings()));
  EXPECT_EQ(page["localAssetOrigin"], "http://127.0.0.1:4242");
  EXPECT_EQ(page["settings"], nlohmann::json::parse(settings_to_json(default_settings())));
  EXPECT_EQ(page["preferLocalModels"], true);
  EXPECT_EQ(page["exitAppIsAsync"], true);
  // Without the shell's object, exitApp is counted as closing the window once.
  EXPECT_EQ(page["closedByExitApp"], 1) << "without the shell's global object exitApp only closes the window";
  EXPECT_EQ(
      page["storageOrder"],
      nlohmann::json::parse(R"(["vrn_client_master_volume","vrn_client_sfx_volume","vrn_client_music_volume",
              "vrn_client_graphics_level","arena_music_volume","arena_sfx_volume","arena_volume",
              "arena_sound_muted","lager_bgm_muted"])"));
  // With master 0.85, sfx 1 and music 0.75 the mixed values are products: music 0.85 × 0.75 =
  // 0.6375 and sfx 0.85 × 1 = 0.85; "arena_volume" repeats the music mix.
  EXPECT_EQ(page["storage"],
            nlohmann::json::parse(R"({"vrn_client_master_volume":"0.85","vrn_client_sfx_volume":"1",
              "vrn_client_music_volume":"0.75","vrn_client_graphics_level":"2","arena_music_volume":"0.6375",
              "arena_sfx_volume":"0.85","arena_volume":"0.6375","arena_sound_muted":"0","lager_bgm_muted":"0"})"));
  EXPECT_EQ(page["classes"], nlohmann::json::parse(R"(["other"])"));
  EXPECT_EQ(page["fovDeleted"], true);
  EXPECT_EQ(page["useContainerSize"], true);
  EXPECT_EQ(page["pillarbox"], true);
  ASSERT_EQ(page["styles"].size(), 1u);
  EXPECT_EQ(page["styles"][0]["parent"], "root");
  EXPECT_EQ(page["styles"][0]["attributes"], nlohmann::json::parse(R"({"data-vrn-client-viewport":"1"})"));
  std::string text = page["styles"][0]["text"];
  EXPECT_TRUE(text.starts_with("html,body{width:100%!important;"));
  EXPECT_TRUE(text.ends_with("}.hud-right-group{margin-right:12px!important;}"));
}

TEST(ClientScript, VolumesAreClampedAndMixed) {
  struct Case {
    float master, sfx, music;
    // The mute flags are "1" for music mixes of 0 and 0.0001 and "0" for 0.0002 and 1, so the cut
    // lies between 0.0001 and 0.0002; a master of 1.5 is clamped to "1" and -0.5 to "0" before
    // mixing.
    const char *master_text, *music_text, *mix_music, *mix_sfx, *muted;
  } cases[] = {
      {0.0f, 1.0f, 0.75f, "0", "0.75", "0", "0", "1"},
      {1.5f, 1.0f, 1.0f, "1", "1", "1", "1", "0"},
      {-0.5f, 1.0f, 1.0f, "0", "1", "0", "0", "1"},
      {1.0f, 1.0f, 0.0001f, "1", "0.0001", "0.0001", "1", "1"},
      {1.0f, 1.0f, 0.0002f, "1", "0.0002", "0.0002", "1", "0"},
  };
  for (const auto& c : cases) {
    auto s = default_settings();
    s.master_volume = c.master;
    s.sfx_volume = c.sfx;
    s.music_volume = c.music;
    auto storage = run_in_node(script_for(s))["storage"];
    // The trace names the master and music values of a failing case.
    SCOPED_TRACE(testing::Message() << c.master << " " << c.music);
    EXPECT_EQ(storage["vrn_client_master_volume"], c.master_text);
    EXPECT_EQ(storage["vrn_client_music_volume"], c.music_text);
    EXPECT_EQ(storage["arena_music_volume"], c.mix_music);
    EXPECT_EQ(storage["arena_volume"], c.mix_music);
    EXPECT_EQ(storage["arena_sfx_volume"], c.mix_sfx);
    EXPECT_EQ(storage["arena_sound_muted"], c.muted);
    EXPECT_EQ(storage["lager_bgm_muted"], c.muted);
  }
}

TEST(ClientScript, StorageThatThrowsStillGetsTheLayoutFixes) {
  // The "no-storage" mode makes storage throw; the layout style and pillarbox must still be
  // applied.
  auto page = run_in_node(script_for(default_settings()), "no-storage");
  EXPECT_TRUE(page["storage"].empty());
  EXPECT_EQ(page["styles"].size(), 1u);
  EXPECT_EQ(page["pillarbox"], true);
}

TEST(ClientScript, OriginAndSettingsAreInsertedAsJson) {
  auto s = default_settings();
  // A quote and a closing script tag in the URL, and an escaped quote in the origin, must come
  // back unchanged, which shows both are inserted as JSON rather than as raw text.
  s.game_url = "https://example.invalid/\"quoted\"</script>";
  auto page = run_in_node(script_for(s, R"("http://127.0.0.1:1\"x")"));
  EXPECT_EQ(page["localAssetOrigin"], "http://127.0.0.1:1\"x");
  EXPECT_EQ(page["settings"]["game_url"], s.game_url);
}

}  // namespace
}  // namespace valdrune
