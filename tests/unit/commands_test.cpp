/*
 * Tests the app's command handlers. RecordingResponder keeps every answer so a test can check that
 * none was sent. The SynchronousCommands fixture gives each test a fresh temporary home with an
 * AppState of default settings below it, and the tests check both memory and the files written
 * under "Valdrune/client".
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/commands.h"
#include "base/file_io.h"
#include "temp_folder.h"

namespace valdrune {
namespace {

namespace fs = std::filesystem;

class RecordingResponder : public shell::Responder {
 public:
  // Each answer is appended in order; nothing is sent anywhere.
  void answer(std::expected<nlohmann::json, std::string> result) override {
    answers.push_back(std::move(result));
  }
  std::vector<std::expected<nlohmann::json, std::string>> answers;
};

TEST(DispatchCommand, NamesMatchByteForByte) {
  for (const char* name : {"Get_settings", "get_settings ", " get_settings", "GET_SETTINGS", "cache_inf",
                           "start", "sync_clients", "check_client_update", "plugin:event|listen", ""}) {
    auto responder = std::make_shared<RecordingResponder>();
    shell::Invoke invoke(name, nlohmann::json::object(), std::nullopt, {}, shell::AppHandle{}, responder);
    // false means the name was not taken here; a change of case, surrounding spaces or a cut-off
    // name does not match, and the other listed names are not taken either.
    EXPECT_FALSE(dispatch_command(invoke)) << '"' << name << '"';
    EXPECT_TRUE(responder->answers.empty()) << "an unknown name is left to the shell to answer";
  }
}

class SynchronousCommands : public testing::Test {
 protected:
  // Members are built in declaration order: the folder first, then base_ from its path, then
  // state_ below base_; reordering them would read base_ before it is set.
  TempFolder home_;  // stands for the local application data
  const fs::path base_ = home_.path();
  AppState state_{DataFolders::below(base_), default_settings()};
};

TEST_F(SynchronousCommands, SaveWritesTheFileThenReplacesMemory) {
  auto changed = default_settings();
  changed.game_url = "https://example.invalid/neu";
  ASSERT_TRUE(save_client_settings(state_, changed));
  // Memory holds the compact JSON, the file the pretty form.
  EXPECT_EQ(get_settings(state_), settings_to_json(changed));
  EXPECT_EQ(*read_file(base_ / "Valdrune/client/settings.json"), settings_to_pretty_json(changed));
}

TEST_F(SynchronousCommands, AFailedSaveAnswersTheErrorAndKeepsMemory) {
  // A folder at the settings path makes the write fail with error 21.
  fs::create_directories(base_ / "Valdrune/client/settings.json");  // a folder where the file belongs
  auto changed = default_settings();
  changed.fullscreen = true;
  auto saved = save_client_settings(state_, changed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  // Memory still holds the defaults after the failed write.
  EXPECT_EQ(get_settings(state_), settings_to_json(default_settings()));
}

TEST_F(SynchronousCommands, CacheInfoTellsWhetherTheFolderExists) {
  auto info = cache_info(state_.folders);
  EXPECT_EQ(info["cache_dir"], (base_ / "Valdrune/client/cache/public").string());
  EXPECT_EQ(info["exists"], true);

  fs::remove_all(base_ / "Valdrune");
  fs::create_directories(base_ / "Valdrune/client");
  // exists is false when a plain file takes the folder's place, not only when nothing is there.
  std::ofstream(base_ / "Valdrune/client/cache") << "a file where the folder belongs";
  info = cache_info(state_.folders);
  EXPECT_EQ(info["exists"], false);
}

TEST_F(SynchronousCommands, LocalAssetOriginKeepsItsPort) {
  auto first = local_asset_origin(state_);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->get<std::string>().starts_with("http://127.0.0.1:"));
  // A second call gives the same origin, so the port is kept.
  EXPECT_EQ(local_asset_origin(state_), first);
}

}  // namespace
}  // namespace valdrune
