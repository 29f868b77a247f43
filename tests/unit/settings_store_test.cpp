#include <fstream>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "os_codes.h"
#include "store/local_app_data.h"
#include "store/settings_store.h"
#include "unprivileged.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <csignal>
#endif

namespace valdrune {
namespace {

namespace fs = std::filesystem;

std::set<fs::path> names_in(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    base_ = local_app_data_dir();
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
  EXPECT_EQ(saved.error(), os_error_text(os_codes::file_in_the_way));
  EXPECT_EQ(load_settings(), default_settings()) << "start-up works without the file";
}

TEST_F(SettingsStore, SaveThatCannotReplaceTheFileReportsIt) {
  fs::create_directories(settings_file());  // a folder standing where the file belongs
  auto saved = save_settings(default_settings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), os_error_text(os_codes::is_a_folder));
  EXPECT_TRUE(fs::is_empty(settings_file().parent_path() / "settings.json"));
  int leftovers = 0;
  for (auto& e : fs::directory_iterator(settings_file().parent_path()))
    leftovers += e.path() != settings_file();
  EXPECT_EQ(leftovers, 0) << "no temporary file is left behind";
}

TEST_F(SettingsStore, AFailedWriteLeavesTheOldFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file-size limit to make a write fail part-way";
#else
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
#endif
}

// The file's permissions decide, not the folder's; a link is written through; the file keeps its mode.
TEST_F(SettingsStore, SavingRespectsTheFilesPermissionsAndLinks) {
  auto user = Unprivileged::find();
  if (!user) GTEST_SKIP() << "running as root, and there is no user \"nobody\" whom permissions bind";
  using fs::perms;
  enum class Outcome { refused, replaced, rewritten_in_place };
  struct Row {
    const char* name;
    perms folder, file;
    bool link;  // settings.json links to a file in another folder
    Outcome outcome;
    bool on_windows;
  } rows[] = {
      {"read-only file", perms(0755), perms(0444), false, Outcome::refused, true},
      {"file in a read-only folder", perms(0555), perms(0640), false, Outcome::rewritten_in_place, false},
      {"symbolic link", perms(0755), perms(0600), true, Outcome::replaced, false},
      {"private file", perms(0755), perms(0600), false, Outcome::replaced, true},
  };
  auto stored = default_settings();
  stored.game_url = "http://localhost:8080/index.php";  // migrated when read
  stored.master_volume = 0.25f;
  auto changed = stored;
  changed.game_url = "https://example.invalid/changed";
  const std::string old_text = settings_to_pretty_json(stored);

  fs::permissions(base_, perms(0755));  // the user passes through the test's data folder
#ifdef _WIN32
  const perms kept = perms::owner_write;  // the read-only attribute is all there is
#else
  const perms kept = perms::all;
#endif
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
#ifdef _WIN32
    if (!row.on_windows) continue;  // no read-only folders there, and links need a privilege
#endif
    fs::remove_all(base_ / "Valdrune");
    auto folder = settings_file().parent_path();
    fs::create_directories(folder);
    auto real_file = settings_file();
    if (row.link) {
      real_file = base_ / "Valdrune" / "elsewhere" / "real.json";
      fs::create_directories(real_file.parent_path());
      user->give(real_file.parent_path());
      fs::create_symlink("../elsewhere/real.json", settings_file());
      user->give(settings_file());
    }
    ASSERT_TRUE(write_file(real_file, old_text));
    for (const auto& p : {base_ / "Valdrune", folder, real_file}) user->give(p);
    fs::permissions(real_file, row.file);
    fs::permissions(folder, row.folder);
    auto before = names_in(folder);
    std::optional<File> reader;  // sees the new text only when the file is rewritten, not replaced
    if (os_codes::open_files_can_be_replaced) reader = *File::open_for_reading(real_file);

    auto result = user->run([&] {
      auto loaded = load_settings();
      auto saved = save_settings(changed);
      return loaded.game_url + "|" + (saved ? std::string("saved") : saved.error());
    });

    EXPECT_EQ(result,
              default_game_url() + "|" +
                  (row.outcome == Outcome::refused ? os_error_text(os_codes::access_denied) : "saved"))
        << "start-up reads the file and migrates in memory either way";
    EXPECT_EQ(*read_file(real_file),
              row.outcome == Outcome::refused ? old_text : settings_to_pretty_json(changed));
    if (reader) {
      char block[16];
      auto n = reader->read_some(block, sizeof block);
      EXPECT_EQ(std::string(block, n.value_or(0)),
                (row.outcome == Outcome::rewritten_in_place ? settings_to_pretty_json(changed) : old_text)
                    .substr(0, sizeof block));
      reader.reset();
    }
    EXPECT_EQ(static_cast<int>(fs::status(real_file).permissions() & kept),
              static_cast<int>(row.file & kept));
    EXPECT_EQ(fs::is_symlink(settings_file()), row.link);
    fs::permissions(folder, perms(0755));
    EXPECT_EQ(names_in(folder), before) << "no temporary file is left";
    fs::permissions(real_file, perms(0644));
  }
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
