#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "file_io.h"
#include "settings_store.h"

namespace valdrune {
namespace {

namespace fs = std::filesystem;

class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    base_ = std::getenv("XDG_DATA_HOME");
    fs::remove_all(base_ / "Valdrune");
  }
  fs::path settings_file() const { return base_ / "Valdrune" / "client" / "settings.json"; }
  void write(const std::string& text) {
    fs::create_directories(settings_file().parent_path());
    std::ofstream(settings_file(), std::ios::binary) << text;
  }
  std::string file_text() const { return *read_file(settings_file()); }

  fs::path base_;
};

TEST_F(SettingsStore, FoldersAreCreatedWhenAskedFor) {
  // The paths alone create nothing: the synchronisation is handed them and creates what it writes into.
  auto folders = data_folders();
  EXPECT_EQ(folders.public_cache, base_ / "Valdrune" / "client" / "cache" / "public");
  EXPECT_EQ(folders.hash_index_file(), base_ / "Valdrune" / "client" / "hash_index.json");
  EXPECT_EQ(folders.local_version_file(), base_ / "Valdrune" / "client" / "cache" / "local_version.txt");
  EXPECT_FALSE(fs::exists(base_ / "Valdrune"));

  EXPECT_EQ(client_data_dir(), folders.client);
  EXPECT_EQ(public_cache_dir(), base_ / "Valdrune" / "client" / "cache" / "public");
  EXPECT_TRUE(fs::is_directory(base_ / "Valdrune" / "client" / "cache" / "public"));
}

TEST_F(SettingsStore, MissingOrUnusableFilesGiveTheDefaultsWrittenBack) {
  const char* unusable[] = {nullptr, "not json", "{\"master_volume\":\"0.5\"}", "{\"game_url\":\"\xff\"}",
                            "\xEF\xBB\xBF{}"};
  for (const char* content : unusable) {
    fs::remove_all(base_ / "Valdrune");
    if (content) write(content);
    EXPECT_EQ(load_settings(), default_settings()) << (content ? content : "(missing)");
    EXPECT_EQ(file_text(), settings_to_pretty_json(default_settings()));
  }
}

TEST_F(SettingsStore, AValidFileIsNotRewritten) {
  write("{}");
  EXPECT_EQ(load_settings(), default_settings());
  EXPECT_EQ(file_text(), "{}");
}

TEST_F(SettingsStore, MigratesOnlyTheListedDevelopmentAddresses) {
  struct Case {
    std::string game_url, manifest_url;
    bool game_replaced, manifest_replaced;
  } cases[] = {
      {"http://localhost:8080/public/index.php ", "x", true, false},
      {"\xE2\x80\x83http://127.0.0.1:8080/index.php\xC2\xA0\n", "x", true,
       false},  // em space, no-break space
      {"http://localhost:8080/public/index.php?page=lager",
       "http://127.0.0.1:8080/public/api/client_manifest.php", true, true},
      {"http://LOCALHOST:8080/index.php", "http://localhost:8080/public/api/client_manifest.php?x=1", false,
       false},
      {"http://localhost:8080/index.php?a=b", " http://localhost:8080/public/api/client_manifest.php\t",
       false, true},
  };
  for (const auto& c : cases) {
    auto stored = default_settings();
    stored.game_url = c.game_url;
    stored.manifest_url = c.manifest_url;
    stored.master_volume = 0.25f;
    std::string original = settings_to_json(stored);
    write(original);
    auto loaded = load_settings();
    EXPECT_EQ(loaded.game_url, c.game_replaced ? default_game_url() : c.game_url);
    EXPECT_EQ(loaded.manifest_url, c.manifest_replaced ? default_manifest_url() : c.manifest_url);
    EXPECT_EQ(loaded.master_volume, 0.25f);
    if (c.game_replaced || c.manifest_replaced) {
      EXPECT_EQ(file_text(), settings_to_pretty_json(loaded));
    } else {
      EXPECT_EQ(file_text(), original) << "nothing replaced, nothing written";
    }
  }
}

TEST_F(SettingsStore, SaveReportsTheSystemErrorWhenTheFolderCannotBeMade) {
  fs::create_directories(base_ / "Valdrune");
  std::ofstream(base_ / "Valdrune" / "client") << "a file where the folder belongs";
  auto saved = save_settings(default_settings());
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().ends_with("(os error 17)") || saved.error().ends_with("(os error 20)"))
      << saved.error();
  EXPECT_EQ(load_settings(), default_settings()) << "start-up works without the file";
}

TEST_F(SettingsStore, SaveThatCannotReplaceTheFileReportsIt) {
  fs::create_directories(settings_file());  // a folder standing where the file belongs
  auto saved = save_settings(default_settings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_empty(settings_file().parent_path() / "settings.json"));
  int leftovers = 0;
  for (auto& e : fs::directory_iterator(settings_file().parent_path()))
    leftovers += e.path() != settings_file();
  EXPECT_EQ(leftovers, 0) << "no temporary file is left behind";
}

TEST_F(SettingsStore, AFailedWriteLeavesTheOldFileWhole) {
  auto old = default_settings();
  old.game_url = "https://example.invalid/kept";
  ASSERT_TRUE(save_settings(old));
  std::string before = file_text();

  // A file-size limit makes the write fail part-way, as a full disk would.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small{16, previous.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  auto saved = save_settings(default_settings());
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File too large (os error 27)");
  EXPECT_EQ(file_text(), before);
}

TEST_F(SettingsStore, SaveThenLoadGivesTheSameSettings) {
  auto s = default_settings();
  s.game_url = "https://example.invalid/ä";
  s.sfx_volume = 0.1f;
  s.window_width = 0;
  ASSERT_TRUE(save_settings(s));
  EXPECT_EQ(load_settings(), s);
}

}  // namespace
}  // namespace valdrune
