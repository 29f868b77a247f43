/*
 * Tests `check_updates` against a `FakeServer` that serves `server_dir`, with a client folder from
 * `SyncTest` that starts empty unless `install_client` fills it. Each test reads the returned
 * report, the progress events the `Recorder` kept, the local version file and the saved hash
 * index. The last test holds the turn at the client files itself and shows that the check waits
 * for it before reading anything.
 */
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/client_turn.h"

#include "sync/file_check.h"
#include "sync/update_check.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::FakeServer;
using testing::read_bytes;
using testing::Recorder;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

class UpdateCheck : public testing::SyncTest {
 protected:
  // The server always holds two files: "alpha" (5 bytes) and "tree data" (9 bytes), so a missing
  // tree.glb costs 9 bytes.
  void SetUp() override {
    SyncTest::SetUp();
    write_bytes(server_dir.path() / "a.txt", "alpha");
    write_bytes(server_dir.path() / "models/tree.glb", "tree data");
  }
  // Gives the client byte-equal copies of both server files, so every manifest entry matches
  // locally.
  void install_client() {
    write_bytes(root / "a.txt", "alpha");
    write_bytes(root / "models/tree.glb", "tree data");
  }
  TempDir server_dir;
};

// Renders an event as "phase current/total percent"; the percent goes through `dump()`, so a JSON
// 100.0 reads "100.0".
std::string check(const nlohmann::json& e) {
  return e["phase"].get<std::string>() + " " + std::to_string(e["current"].get<int>()) + "/" +
         std::to_string(e["total"].get<int>()) + " " + e["percent"].dump();
}

// Runs once with and once without a server file count; total_files echoes 7 or falls back to 0.
// The stored "1.2.0\r\n" still equals "1.2.0", so the answer comes from the versions alone: two
// events and no hash index written.
TEST_F(UpdateCheck, VersionsAgreeAnswersAtOnce) {
  for (bool with_count : {true, false}) {
    std::vector<std::string> options{"--version", "1.2.0"};
    if (with_count) options.insert(options.end(), {"--file-count", "7"});
    FakeServer server(server_dir.path(), options);
    write_bytes(folders.local_version_file(), "1.2.0\r\n");
    Recorder rec;
    auto r = check_updates(rec, server.manifest_url(), folders);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->up_to_date);
    EXPECT_EQ(r->message, "Client ist aktuell.");
    EXPECT_EQ(r->local_version, "1.2.0");
    EXPECT_EQ(r->total_files, with_count ? 7u : 0u);
    auto events = rec.payloads();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(check(events[0]), "check 0/0 100.0");
    EXPECT_EQ(check(events[1]), "check 1/1 100.0");
    EXPECT_FALSE(fs::exists(folders.hash_index_file()));
  }
}

// With no local version but every file current, the server version is adopted and written, and the
// index is saved. No file is downloaded.
TEST_F(UpdateCheck, MissingLocalVersionAllCurrent) {
  install_client();
  FakeServer server(server_dir.path(), {"--version", "2.0"});
  Recorder rec;
  auto r = check_updates(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->up_to_date);
  EXPECT_EQ(r->message, "Client ist aktuell.");
  EXPECT_EQ(r->local_version, "2.0");
  EXPECT_EQ(r->total_files, 2u);
  EXPECT_EQ(read_bytes(folders.local_version_file()), "2.0");
  EXPECT_EQ(load_hash_index(folders).entries.size(), 2u);
  auto events = rec.payloads();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(check(events.front()), "check 0/0 100.0");
  EXPECT_EQ(check(events.back()), "check 2/2 100.0");
  EXPECT_EQ(server.stats()["file_requests"], 0);
}

// tree.glb is missing, so one file of 9 bytes is needed, which shows as 0.0 MB. The padded local
// version is read trimmed as "0.9" but left on disk unchanged.
TEST_F(UpdateCheck, FilesMissing) {
  write_bytes(root / "a.txt", "alpha");
  write_bytes(folders.local_version_file(), "  0.9 \n");
  FakeServer server(server_dir.path(), {"--version", "2.0"});
  Recorder rec;
  auto r = check_updates(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->up_to_date);
  EXPECT_EQ(r->need_count, 1u);
  EXPECT_EQ(r->need_bytes, 9u);
  EXPECT_EQ(r->message, "1 Datei(en) fehlen oder sind veraltet (0.0 MB).");
  EXPECT_EQ(r->local_version, "0.9");
  EXPECT_EQ(r->remote_version, "2.0");
  EXPECT_EQ(read_bytes(folders.local_version_file()), "  0.9 \n");
  EXPECT_EQ(load_hash_index(folders).entries.size(), 1u);  // saved after every full check
}

// An empty served folder yields a manifest with no files, which counts as up to date with a final
// 0/0 event.
TEST_F(UpdateCheck, EmptyManifest) {
  TempDir empty;
  FakeServer server(empty.path(), {"--version", "3"});
  Recorder rec;
  auto r = check_updates(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->need_count, 0u);
  EXPECT_EQ(r->total_files, 0u);
  EXPECT_TRUE(r->up_to_date);
  auto events = rec.payloads();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(check(events[1]), "check 0/0 100.0");
}

// An empty manifest version never matches, even with all files current. Nothing is written as the
// local version.
TEST_F(UpdateCheck, EmptyManifestVersionAllCurrent) {
  install_client();
  FakeServer server(server_dir.path(), {"--version", "1", "--manifest-version", ""});
  Recorder rec;
  auto r = check_updates(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->up_to_date);
  EXPECT_EQ(r->message, "Version weicht ab \u2014 bitte aktualisieren.");
  EXPECT_EQ(r->local_version, "");
  EXPECT_FALSE(fs::exists(folders.local_version_file()));
}

// Covers an HTTP failure and an ok=false answer; each ends the check after the first progress
// event.
TEST_F(UpdateCheck, FailedVersionRequestEmitsOnlyTheFirstEvent) {
  for (std::vector<std::string> options :
       {std::vector<std::string>{"--version-status", "503"}, std::vector<std::string>{"--empty-version"}}) {
    FakeServer server(server_dir.path(), options);
    Recorder rec;
    auto r = check_updates(rec, server.manifest_url(), folders);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              options[0] == "--empty-version" ? "Version ok=false" : "Version HTTP 503 Service Unavailable");
    ASSERT_EQ(rec.events().size(), 1u);
  }
}

// The second entry climbs out of the download folder. The whole check is refused before any file
// is looked at, so no index is saved.
TEST_F(UpdateCheck, RefusedPathStopsBeforeAnyCheck) {
  TempDir meta;
  write_bytes(
      meta.path() / "m.json",
      R"({"ok":true,"version":"1","file_count":2,"total_bytes":2,"files":[)"
      R"({"path":"ok.txt","size":1,"sha256":"x","kind":"k"},{"path":"a/../../x","size":1,"sha256":"x","kind":"k"}]})");
  FakeServer server(server_dir.path(), {"--manifest", (meta.path() / "m.json").string()});
  Recorder rec;
  auto r = check_updates(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "a/../../x: path leaves the download folder");
  EXPECT_FALSE(fs::exists(folders.hash_index_file()));
  EXPECT_EQ(rec.events().size(), 1u);
}

// "./a.txt" names the same file as "a.txt". The missing a.txt is needed once (5 bytes), while
// total_files still counts both manifest entries.
TEST_F(UpdateCheck, OneFileNamedTwiceCountsOnce) {
  TempDir meta;
  const std::string a =
      R"({"path":"a.txt","size":5,"sha256":")" + testing::sha256_hex("alpha") + R"(","kind":"k"})";
  std::string alias = a;
  alias.replace(alias.find("a.txt"), 5, "./a.txt");
  write_bytes(
      meta.path() / "m.json",
      R"({"ok":true,"version":"1","file_count":2,"total_bytes":10,"files":[)" + a + "," + alias + "]}");
  FakeServer server(server_dir.path(), {"--manifest", (meta.path() / "m.json").string()});
  Recorder rec;
  auto r = check_updates(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->need_count, 1u);
  EXPECT_EQ(r->need_bytes, 5u);
  EXPECT_EQ(r->total_files, 2u);
  EXPECT_EQ(r->message, "1 Datei(en) fehlen oder sind veraltet (0.0 MB).");
}

// Bytes that are not valid UTF-8 read as no version. Unicode spaces such as no-break and
// ideographic space are trimmed like ASCII ones.
TEST_F(UpdateCheck, LocalVersionFile) {
  EXPECT_EQ(folders.local_version_file(), folders.client / "cache" / "local_version.txt");
  EXPECT_EQ(read_local_version(folders), "");
  ASSERT_TRUE(write_local_version(folders, "1.0"));
  EXPECT_EQ(read_bytes(folders.local_version_file()), "1.0");
  write_bytes(folders.local_version_file(), "\xff\xfe");
  EXPECT_EQ(read_local_version(folders), "");
  write_bytes(folders.local_version_file(), "\u00a0 v2\u3000\n");
  EXPECT_EQ(read_local_version(folders), "v2");
}

// Whether some open file waits for a lock on the file, as the system lists the locks held and waited for.
bool someone_waits_for_lock_of(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  // /proc/locks names a file as major:minor:inode, so a word with exactly two colons that ends in
  // ":<inode>" is this file's lock.
  const std::string inode = ":" + std::to_string(info.st_ino);
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
    // Lines for waiting lock requests carry "->" as their second word; only those count.
    bool waiting = words.size() > 1 && words[1] == "->";
    for (const auto& word : words)
      if (waiting && word.ends_with(inode) && std::count(word.begin(), word.end(), ':') == 2) return true;
  }
  return false;
}

// The index and local_version.txt are read and written in the turn at the client files: what a
// synchronisation of the folder puts in place meanwhile is there before the check looks at the files.
TEST_F(UpdateCheck, WaitsForTheTurnAtTheClientFiles) {
  FakeServer server(server_dir.path(), {"--version", "2.0"});
  Recorder rec;
  std::optional<std::expected<UpdateReport, std::string>> result;
  std::atomic<bool> ended{false};
  {
    std::jthread check;  // joined after the turn has gone
    // The test takes the turn itself before starting the check, so the check's own request must
    // wait.
    auto turn = wait_for_turn(folders.client, ClientWork::files);
    ASSERT_TRUE(turn);
    // The thread writes `result` and `ended`; `result` is read only after the thread is joined,
    // when the block ends.
    check = std::jthread([&] {
      result = check_updates(rec, server.manifest_url(), folders);
      ended = true;
    });
    // The check either waits for the turn or, had it not waited, ends.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         !ended && !someone_waits_for_lock_of(folders.client / "launcher.lock");) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the check neither waited nor ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Files placed while the turn is still held must already be seen by the check, which then
    // finds all of them current.
    install_client();
  }
  // By here the turn is released and the thread joined, so `result` holds the check's answer.
  ASSERT_TRUE(*result) << result->error();
  EXPECT_EQ((*result)->need_count, 0u);
  EXPECT_TRUE((*result)->up_to_date);
  EXPECT_EQ(read_bytes(folders.local_version_file()), "2.0");
  EXPECT_EQ(load_hash_index(folders).entries.size(), 2u);
}

}  // namespace
}  // namespace valdrune::sync
