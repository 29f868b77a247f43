/*
 * Exercises the settings store: where DataFolders puts things, how load_settings repairs or
 * migrates a file, and how save_settings writes or refuses. Each test starts from a fresh
 * temporary folder standing for the application data. It writes the settings file directly, calls
 * load or save, and then compares both the returned settings and the exact bytes on disk. The
 * harder cases run save as an unprivileged user in a child process, under a file-size or
 * address-space limit, on a tiny private tmpfs, or behind a seccomp filter. This forces a save to
 * fail part-way and shows that the old file still reads and no temporary file is left.
 */
#include <fstream>
#include <iostream>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "os_codes.h"
#include "store/settings_store.h"
#include "temp_folder.h"
#include "unprivileged.h"

#ifndef _WIN32
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#endif

namespace valdrune {
namespace {

namespace fs = std::filesystem;

// The names in the folder but the lock file, which the settings' turn leaves there on purpose.
std::set<fs::path> names_in(const fs::path& folder) {
  // A set, so the comparisons ignore the order the directory lists entries in.
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != "launcher.lock") names.insert(entry.path().filename());
  return names;
}

class SettingsStore : public testing::Test {
 protected:
  fs::path settings_file() const { return base_ / "Valdrune" / "client" / "settings.json"; }
  void write(const std::string& text) {
    fs::create_directories(settings_file().parent_path());
    std::ofstream(settings_file(), std::ios::binary) << text;
  }
  // The file is assumed to exist: every caller has written or saved it first.
  std::string file_text() const { return *read_file(settings_file()); }

  // home_ is declared before base_ and folders_, so it is built first and both of them can be
  // initialised from its path.
  TempFolder home_;  // stands for the local application data
  const fs::path base_ = home_.path();
  const DataFolders folders_ = DataFolders::below(base_);
};

TEST_F(SettingsStore, FoldersAreCreatedWhenAskedFor) {
  // The paths alone create nothing: the synchronisation is handed them and creates what it writes into.
  EXPECT_EQ(folders_.client, base_ / "Valdrune" / "client");
  EXPECT_EQ(folders_.public_cache, base_ / "Valdrune" / "client" / "cache" / "public");
  EXPECT_EQ(folders_.hash_index_file(), base_ / "Valdrune" / "client" / "hash_index.json");
  EXPECT_EQ(folders_.local_version_file(), base_ / "Valdrune" / "client" / "cache" / "local_version.txt");
  // Neither DataFolders::below nor the path accessors touch the disk.
  EXPECT_FALSE(fs::exists(base_ / "Valdrune"));

  // The folder accessors, unlike the plain paths, leave the public cache folder on disk, as the
  // is_directory check shows.
  EXPECT_EQ(client_data_dir(folders_), folders_.client);
  EXPECT_EQ(public_cache_dir(folders_), base_ / "Valdrune" / "client" / "cache" / "public");
  EXPECT_TRUE(fs::is_directory(base_ / "Valdrune" / "client" / "cache" / "public"));
}

TEST_F(SettingsStore, MissingOrUnusableFilesGiveTheDefaultsWrittenBack) {
  // The five unusable cases are: no file, text that is not JSON, a volume stored as a string, an
  // invalid UTF-8 byte, and an object after a byte-order mark. Each gives the defaults, and the
  // file is rewritten in the pretty form.
  const char* unusable[] = {nullptr, "not json", "{\"master_volume\":\"0.5\"}", "{\"game_url\":\"\xff\"}",
                            "\xEF\xBB\xBF{}"};
  for (const char* content : unusable) {
    // Cleared on each pass, so the file that the previous case wrote back does not turn the
    // "missing" case into a present one.
    fs::remove_all(base_ / "Valdrune");
    if (content) write(content);
    EXPECT_EQ(load_settings(folders_), default_settings()) << (content ? content : "(missing)");
    EXPECT_EQ(file_text(), settings_to_pretty_json(default_settings()));
  }
}

TEST_F(SettingsStore, AValidFileIsNotRewritten) {
  // "{}" loads as all defaults but stays byte for byte: a load writes only when it had to replace
  // something.
  write("{}");
  EXPECT_EQ(load_settings(folders_), default_settings());
  EXPECT_EQ(file_text(), "{}");
}

// In these cases surrounding white space, including em and no-break spaces, is ignored, while the
// host is matched case by case. A query is accepted after /public/index.php but not after
// /index.php or the manifest path.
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
    // A field that no migration touches, to show that migrating keeps the rest of the settings.
    stored.master_volume = 0.25f;
    std::string original = settings_to_json(stored);
    write(original);
    auto loaded = load_settings(folders_);
    EXPECT_EQ(loaded.game_url, c.game_replaced ? default_game_url() : c.game_url);
    EXPECT_EQ(loaded.manifest_url, c.manifest_replaced ? default_manifest_url() : c.manifest_url);
    EXPECT_EQ(loaded.master_volume, 0.25f);
    // The file is written back, in the pretty form, only when at least one URL was replaced.
    if (c.game_replaced || c.manifest_replaced) {
      EXPECT_EQ(file_text(), settings_to_pretty_json(loaded));
    } else {
      EXPECT_EQ(file_text(), original) << "nothing replaced, nothing written";
    }
  }
}

TEST_F(SettingsStore, SaveReportsTheSystemErrorWhenTheFolderCannotBeMade) {
  fs::create_directories(base_ / "Valdrune");
  // A plain file where the client folder belongs makes creating the folder fail, and the error
  // text is the OS text for that code.
  std::ofstream(base_ / "Valdrune" / "client") << "a file where the folder belongs";
  auto saved = save_settings(folders_, default_settings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), os_error_text(os_codes::file_in_the_way));
  // Loading still gives the defaults even though nothing can be written there.
  EXPECT_EQ(load_settings(folders_), default_settings()) << "start-up works without the file";
}

TEST_F(SettingsStore, SaveThatCannotReplaceTheFileReportsIt) {
  // A folder at the file's path: the save fails, the folder stays empty, and nothing else appears
  // beside it.
  fs::create_directories(settings_file());  // a folder standing where the file belongs
  auto saved = save_settings(folders_, default_settings());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), os_error_text(os_codes::is_a_folder));
  EXPECT_TRUE(fs::is_empty(settings_file().parent_path() / "settings.json"));
  EXPECT_EQ(names_in(settings_file().parent_path()), std::set<fs::path>{"settings.json"})
      << "no temporary file is left behind";
}

TEST_F(SettingsStore, AFailedWriteLeavesTheOldFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file-size limit to make a write fail part-way";
#else
  auto old = default_settings();
  old.game_url = "https://example.invalid/kept";
  ASSERT_TRUE(save_settings(folders_, old));
  std::string before = file_text();

  // A file-size limit makes the write fail part-way, as a full disk would.
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small{16, previous.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  auto saved = save_settings(folders_, default_settings());
  // The limit and the handler are restored before the assertions, because ASSERT_FALSE returns
  // early on failure.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "File too large (os error 27)");
  EXPECT_EQ(file_text(), before);
#endif
}

// The file's permissions decide, not the folder's; a link is written through; the file keeps its mode.
TEST_F(SettingsStore, SavingRespectsTheFilesPermissionsAndLinks) {
  // Without such a user the permission cases cannot be observed, since root passes every
  // permission check.
  auto user = Unprivileged::find();
  if (!user) GTEST_SKIP() << "running as root, and there is no user \"nobody\" whom permissions bind";
  using fs::perms;
  // refused means the old text stays. replaced means a new file takes the name, so an already open
  // reader still sees the old text. rewritten_in_place means the same file changes, so the reader
  // sees the new text.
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
  // One of the migrated addresses, so every row expects default_game_url from the load whether or
  // not the save succeeds.
  stored.game_url = "http://localhost:8080/index.php";  // migrated when read
  stored.master_volume = 0.25f;
  auto changed = stored;
  changed.game_url = "https://example.invalid/changed";
  const std::string old_text = settings_to_pretty_json(stored);

  // The unprivileged user must be able to pass through the test's base folder to reach the
  // settings.
  fs::permissions(base_, perms(0755));  // the user passes through the test's data folder
#ifdef _WIN32
  // Windows maps permissions onto a read-only attribute only, so only the owner-write bit is
  // compared there.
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
      // The user owns the folder that holds the link's target, where replacing it can make a new
      // file.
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
    // The reader is opened before the save, so what it sees afterwards tells a replaced file from
    // one rewritten in place.
    if (os_codes::open_files_can_be_replaced) reader = *File::open_for_reading(real_file);

    // The load and the save both run as the unprivileged user, and their outcomes are joined into
    // one string to compare.
    auto result = user->run([&] {
      auto loaded = load_settings(folders_);
      auto saved = save_settings(folders_, changed);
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
    // The file's mode, masked to the bits the platform keeps, must survive every outcome,
    // including a replacement.
    EXPECT_EQ(static_cast<int>(fs::status(real_file).permissions() & kept),
              static_cast<int>(row.file & kept));
    EXPECT_EQ(fs::is_symlink(settings_file()), row.link);
    // The folder is writable again before listing it, and so that the next row's remove_all can
    // clear it.
    fs::permissions(folder, perms(0755));
    EXPECT_EQ(names_in(folder), before) << "no temporary file is left";
    fs::permissions(real_file, perms(0644));
  }
}

// No settings file is this large: one over the limit reads as unusable, without ever being read whole.
TEST_F(SettingsStore, AFileOverTheLimitGivesTheDefaultsWrittenBack) {
  // The limit is 1 MiB. Trailing spaces keep the JSON valid, so the size alone decides: 1,048,576
  // bytes are read and 1,048,577 are not.
  constexpr std::size_t limit = 1 << 20;
  const std::string valid = R"({"game_url":"kept"})";
  struct Row {
    const char* name;
    std::size_t size;
    bool read;
  } rows[] = {{"at the limit", limit, true}, {"one byte over", limit + 1, false}, {"8 MiB", 8 << 20, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The 19-character object is padded with spaces to the row's size. At the limit that is
    // 1,048,557 spaces.
    auto text = valid + std::string(row.size - valid.size(), ' ');
    write(text);
    auto loaded = load_settings(folders_);
    EXPECT_EQ(loaded.game_url, row.read ? "kept" : default_game_url());
    EXPECT_EQ(file_text(), row.read ? text : settings_to_pretty_json(default_settings()));
  }
}

TEST_F(SettingsStore, SettingsTooLargeToLoadAreNotSaved) {
  auto kept = default_settings();
  kept.game_url = "https://example.invalid/kept";
  ASSERT_TRUE(save_settings(folders_, kept));
  auto huge = kept;
  // A 1 MiB URL makes the serialized text larger than a load accepts. The save refuses it, so the
  // file a later load reads is still the kept one.
  huge.game_url.assign(1 << 20, 'x');
  auto saved = save_settings(folders_, huge);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), OsError::file_too_large().text);
  EXPECT_EQ(load_settings(folders_), kept);
}

TEST_F(SettingsStore, ASaveRemovesTheTemporariesOfSavesThatDied) {
  ASSERT_TRUE(save_settings(folders_, default_settings()));
  auto folder = settings_file().parent_path();
  // Two temporaries that a dead save could have left, each with "settings.json." and six
  // characters. A .bak copy and another file's temporary stand beside them, and both must survive.
  for (const char* dead : {"settings.json.Xk3p9Q", "settings.json.a1b2c3"})
    std::ofstream(folder / dead) << "{\"game_url\":";
  std::ofstream(folder / "settings.json.bak") << "the player's own copy";
  std::ofstream(folder / "hash_index.json.Xk3p9Q") << "not a settings temporary";
  auto changed = default_settings();
  changed.fullscreen = true;
  ASSERT_TRUE(save_settings(folders_, changed));
  EXPECT_EQ(names_in(folder),
            (std::set<fs::path>{"settings.json", "settings.json.bak", "hash_index.json.Xk3p9Q"}));
  EXPECT_EQ(load_settings(folders_), changed);
}

#ifndef _WIN32
// Where the folder refuses a temporary file, the settings are rewritten in place; a disk that cannot hold the
// new text refuses the save before the first byte changes.
TEST_F(SettingsStore, AnInPlaceRewriteThatDoesNotFitLeavesTheFileAsItWas) {
  auto user = Unprivileged::find();
  if (!user) GTEST_SKIP() << "running as root, and there is no user \"nobody\" whom permissions bind";
  auto old = default_settings();
  old.game_url = "https://example.invalid/kept";
  const std::string old_text = settings_to_pretty_json(old);
  auto changed = old;
  changed.game_url.assign(5000, 'x');  // two pages where the old text takes one
  const auto folder = settings_file().parent_path();
  struct Row {
    const char* name;
    bool full_disk;  // else a file-size limit below the new text's length
    std::string error;
  } rows[] = {{"full disk", true, os_error_text(ENOSPC)}, {"file-size limit", false, os_error_text(EFBIG)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(base_ / "Valdrune");
    fs::create_directories(folder);
    fs::permissions(base_, fs::perms(0755));
    auto result = Unprivileged::in_child_process([&]() -> std::string {
      if (row.full_disk) {
        // A small disk of its own, seen only by this process.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
          return "skip";
      }
      // The old file is written after the mount, since the tmpfs hides whatever the folder held
      // before.
      if (!write_file(settings_file(), old_text)) return "cannot write the old file";
      user->give(settings_file());
      user->give(folder);
      if (row.full_disk) {
        // 4096-byte blocks are written until one fails, which leaves less than a page free for the
        // new text.
        auto filler = File::create(folder / "filler");
        while (filler && filler->write_all(std::string(4096, 'f'))) {
        }
      } else {
        // With SIGXFSZ ignored, a write past 4096 bytes returns EFBIG. The old text fits in that
        // page; the 5000-character URL does not.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit the file size";
      }
      // A read-only folder takes away room for a temporary file, so the save must rewrite the file
      // in place.
      fs::permissions(folder, fs::perms(0555));
      if (!user->become()) return "cannot become the user";
      auto saved = save_settings(folders_, changed);
      // The save's outcome and the file's text afterwards, separated by a newline; the test
      // expects the error and the untouched old text.
      return (saved ? std::string("saved") : saved.error()) + "\n" + read_file(settings_file()).value_or("");
    });
    // The folder is writable again so the next row's remove_all can clear it.
    fs::permissions(folder, fs::perms(0755));
    if (result == "skip") {
      std::cerr << "no tmpfs can be mounted here: only the file-size limit stands for a full disk\n";
      continue;
    }
    EXPECT_EQ(result, row.error + "\n" + old_text);
  }
}

// A rewrite in place that dies mid-way leaves a file that still reads: a shorter text is cut to its length
// only after it is written, padded with white space (here the cut itself fails), and the room a longer text
// takes is reserved without the file's content changing (here the process is killed at the write).
TEST_F(SettingsStore, AnInPlaceRewriteThatDiesMidWayStillReads) {
  auto user = Unprivileged::find();
  if (!user) GTEST_SKIP() << "running as root, and there is no user \"nobody\" whom permissions bind";
  auto short_settings = default_settings();
  short_settings.game_url = "https://example.invalid/shorter";
  auto long_settings = default_settings();
  long_settings.game_url.assign(3000, 'o');
  struct Row {
    const char* name;
    const ClientSettings& old;
    const ClientSettings& changed;
    // read_back is what must parse afterwards. In the shorter row it is the new text, since it was
    // fully written and only its padding was left uncut. In the longer row it is the old text,
    // since the write that would replace it never ran.
    bool kill_at_write;  // else the cut fails
    const ClientSettings& read_back;
  } rows[] = {
      {"shorter, the cut fails", long_settings, short_settings, false, short_settings},
      {"longer, killed at the write", short_settings, long_settings, true, short_settings},
  };
  const auto folder = settings_file().parent_path();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(base_ / "Valdrune");
    write(settings_to_pretty_json(row.old));
    fs::permissions(base_, fs::perms(0755));
    user->give(settings_file());
    user->give(folder);
    fs::permissions(folder, fs::perms(0555));
    // The seccomp filter compares a 32-bit word, so the text's length is narrowed to match the
    // write count it will test.
    const auto text_size = static_cast<std::uint32_t>(settings_to_pretty_json(row.changed).size());
    auto result = Unprivileged::in_child_process([&]() -> std::string {
      if (!user->become()) return "cannot become the user";
      // The cut fails with EIO; or the process dies at the one write of the new text's length.
      sock_filter fail_the_cut[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ftruncate, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      // Loads the system call number. Any call other than write jumps three steps ahead to ALLOW.
      // A write whose count argument equals text_size kills the process, and every other write is
      // allowed.
      sock_filter kill_at_write[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, text_size, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program =
          row.kill_at_write ? sock_fprog{static_cast<unsigned short>(std::size(kill_at_write)), kill_at_write}
                            : sock_fprog{static_cast<unsigned short>(std::size(fail_the_cut)), fail_the_cut};
      // no_new_privs must be set before an unprivileged process may install a seccomp filter.
      if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
          ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return "cannot filter system calls";
      auto saved = save_settings(folders_, row.changed);
      return saved ? std::string("saved") : saved.error();
    });
    fs::permissions(folder, fs::perms(0755));
    if (row.kill_at_write) {
      // A killed child is reported by in_child_process as a failed step rather than as a save
      // error.
      EXPECT_TRUE(result.starts_with("the step's process failed")) << result;
    } else {
      EXPECT_EQ(result, os_error_text(EIO));
    }
    auto text = read_file(settings_file());
    // Either the read error or the parse error, or the parsed game_url, is compared with the
    // expected URL.
    auto read = text ? parse_settings(*text) : std::unexpected(text.error());
    EXPECT_EQ(read ? read->game_url : read.error(), row.read_back.game_url);
  }
}

// Start-up under a limit of the address space: a huge settings file must not take it.
TEST_F(SettingsStore, AHugeFileDoesNotExhaustStartUpsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any such limit";
#else
  write("{}");
  // 1 GiB, sparse, so it takes no disk space.
  fs::resize_file(settings_file(), std::uintmax_t{1} << 30);  // sparse: no disk taken
  auto result = Unprivileged::in_child_process([&] {
    // What the process has mapped so far, and half of the file's size on top.
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    // The first field of statm is the process's current size in pages. Adding 512 MiB, half the
    // file, means reading the file whole would run past the limit.
    limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + (std::size_t{512} << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("cannot limit the address space");
    return load_settings(folders_) == default_settings() ? std::string("defaults")
                                                         : std::string("other settings");
  });
  EXPECT_EQ(result, "defaults");
  // The oversized file is replaced by the defaults, as any unusable file is.
  EXPECT_EQ(file_text(), settings_to_pretty_json(default_settings()));
#endif
}
#endif

TEST_F(SettingsStore, SaveThenLoadGivesTheSameSettings) {
  auto s = default_settings();
  // A non-ASCII URL, a non-default volume and a zero width must all come back unchanged.
  s.game_url = "https://example.invalid/ä";
  s.sfx_volume = 0.1f;
  s.window_width = 0;
  ASSERT_TRUE(save_settings(folders_, s));
  EXPECT_EQ(load_settings(folders_), s);
}

}  // namespace
}  // namespace valdrune
