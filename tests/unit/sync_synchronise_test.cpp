/*
 * End-to-end tests of sync_client_files, the full synchronisation. It fetches the manifest, checks
 * local files against the hash index, and downloads what is missing with a bounded pool of
 * workers. Each body is checked against its SHA-256, moved into place from a .partial file, and
 * the local version is written after the downloads. A FakeServer serves server_dir, optionally
 * with a manifest written into meta, and a Recorder captures progress events in the phases check,
 * start, download per job, done. Some tests call the parts directly: download_file, partial_path,
 * finalize_partial, file_needs_download, worker_count and join_errors.
 */
#include <expected>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "sync/download.h"
#include "sync/file_check.h"
#include "sync/synchronise.h"
#include "sync/update_check.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::FakeServer;
using testing::read_bytes;
using testing::Recorder;
using testing::sha256_hex;
using testing::TempDir;
using testing::write_bytes;
namespace fs = std::filesystem;

class Synchronise : public testing::SyncTest {
 protected:
  TempDir server_dir;
  TempDir meta;

  // A manifest served as given: (path, content on the server or nullopt, digest override).
  std::string manifest_file(const std::vector<ManifestFile>& files, const std::string& version = "1") {
    std::string list;
    std::uint64_t total = 0;
    for (const auto& f : files) {
      if (!list.empty()) list += ",";
      list +=
          nlohmann::json{{"path", f.path}, {"size", f.size}, {"sha256", f.sha256}, {"kind", f.kind}}.dump();
      total += f.size;
    }
    auto path = meta.path() / "manifest.json";
    write_bytes(path,
                fmt::format(R"({{"ok":true,"version":"{}","file_count":{},"total_bytes":{},"files":[{}]}})",
                            version, files.size(), total, list));
    return path.string();
  }
  // Places content on the server side and returns the matching entry with its true size and
  // lower-case digest.
  ManifestFile serve(const std::string& path, const std::string& content) {
    write_bytes(server_dir.path() / path, content);
    return {path, content.size(), sha256_hex(content), "asset"};
  }
};

std::vector<std::string> phases(const std::vector<nlohmann::json>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e["phase"]);
  return out;
}

// The local copy already matches, so there is no download event and no file request; the server's
// version is still stored. check reports 0 of 1 files checked, while start and done carry zero
// totals.
TEST_F(Synchronise, NothingToDownload) {
  serve("a.txt", "alpha");
  write_bytes(root / "a.txt", "alpha");
  FakeServer server(server_dir.path(), {"--version", "4.1"});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(to_json(*r), R"({"ok":true,"up_to_date":true,"remote_version":"4.1","local_version":"4.1",)"
                         R"("need_count":0,"need_bytes":0,"total_files":1,"message":"Client ist aktuell."})");
  auto events = rec.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(
      events[0].second,
      R"({"phase":"check","current":0,"total":1,"path":"","downloaded_bytes":0,"total_bytes":0,"percent":0.0})");
  EXPECT_EQ(
      events[1].second,
      R"({"phase":"start","current":0,"total":0,"path":"","downloaded_bytes":0,"total_bytes":0,"percent":0.0})");
  EXPECT_EQ(
      events[2].second,
      R"({"phase":"done","current":0,"total":0,"path":"","downloaded_bytes":0,"total_bytes":0,"percent":100.0})");
  EXPECT_EQ(read_bytes(folders.local_version_file()), "4.1");
  EXPECT_EQ(server.stats()["file_requests"], 0);
}

// worker_count gives one worker per job up to a cap of 8. Each file waits 1.5 s at the server, so
// all workers overlap and max_concurrent shows the pool size: 3 for 3 files, 8 for 9. Events are
// check, start, n downloads in any order with distinct current values, then done.
TEST_F(Synchronise, DownloadsWithEightWorkersAtMost) {
  EXPECT_EQ(worker_count(0), 0u);
  EXPECT_EQ(worker_count(3), 3u);
  EXPECT_EQ(worker_count(9), 8u);
  for (int n : {3, 9}) {
    // Resets the data folders so the second round starts empty.
    SetUp();
    TempDir dir;
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
      std::string content(1000 + i, static_cast<char>('a' + i));
      write_bytes(dir.path() / ("f" + std::to_string(i)), content);
      total += content.size();
    }
    // Long enough that every worker has its request in flight before the first one ends, even on a loaded
    // machine.
    FakeServer server(dir.path(), {"--delay", "1.5", "--version", "9"});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders);
    ASSERT_TRUE(r) << r.error();
    auto stats = server.stats();
    EXPECT_EQ(stats["file_requests"], n);
    EXPECT_EQ(stats["max_concurrent"], std::min(n, 8));
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(read_bytes(root / ("f" + std::to_string(i))),
                std::string(1000 + i, static_cast<char>('a' + i)));
    auto events = rec.payloads();
    ASSERT_EQ(events.size(), static_cast<std::size_t>(n + 3));
    EXPECT_EQ(events[1]["phase"], "start");
    EXPECT_EQ(events[1]["total"], n);
    EXPECT_EQ(events[1]["total_bytes"], total);
    std::set<std::uint64_t> currents;
    for (int i = 2; i < n + 2; ++i) {
      EXPECT_EQ(events[i]["phase"], "download");
      currents.insert(events[i]["current"].get<std::uint64_t>());
    }
    EXPECT_EQ(currents.size(), static_cast<std::size_t>(n));
    const auto& done = events.back();
    EXPECT_EQ(done["phase"], "done");
    EXPECT_EQ(done["current"], n);
    EXPECT_EQ(done["downloaded_bytes"], total);
    EXPECT_EQ(done["total_bytes"], total);
    EXPECT_EQ(done["percent"], 100.0);
    EXPECT_EQ(read_bytes(folders.local_version_file()), "9");
    EXPECT_EQ(load_hash_index(folders).entries.size(), static_cast<std::size_t>(n));
  }
}

TEST_F(Synchronise, MixedFailureKeepsTheGoodFile) {
  serve("good.txt", "good");
  serve("bad.txt", "bad");
  write_bytes(folders.local_version_file(), "old");
  FakeServer server(server_dir.path(), {"--status", "bad.txt=404"});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "bad.txt: HTTP status client error (404 Not Found) for url (" + server.manifest_url() +
                           "?file=bad.txt)");
  EXPECT_EQ(read_bytes(root / "good.txt"), "good");
  EXPECT_FALSE(fs::exists(root / "bad.txt"));
  EXPECT_FALSE(fs::exists(root / ("bad.txt." + sha256_hex("bad").substr(0, 12) + ".partial")));
  auto index = load_hash_index(folders);
  ASSERT_TRUE(index.entries.contains("good.txt"));
  EXPECT_EQ(index.entries.at("good.txt").sha256, sha256_hex("good"));
  EXPECT_FALSE(index.entries.contains("bad.txt"));
  EXPECT_EQ(read_bytes(folders.local_version_file()), "old");
  auto p = phases(rec.payloads());
  EXPECT_EQ(p, (std::vector<std::string>{"check", "start", "download"}));
}

// Six entries of one file are one job, so one failure and one text.
TEST_F(Synchronise, SixEqualErrorsGiveOneText) {
  // x is never written to server_dir, so its single request is answered with 404.
  std::vector<ManifestFile> files(6, ManifestFile{"x", 1, std::string(64, 'a'), "asset"});
  FakeServer server(server_dir.path(), {"--manifest", manifest_file(files)});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "x: HTTP status client error (404 Not Found) for url (" + server.manifest_url() + "?file=x)");
  EXPECT_EQ(server.stats()["file_requests"], 1);
}

// Seven missing files give seven distinct texts, but the error keeps five, joined by " | ".
// join_errors drops repeats while keeping first-seen order, then takes the first five, as the
// eight-item example shows.
TEST_F(Synchronise, SevenDistinctErrorsGiveTheFirstFive) {
  std::vector<ManifestFile> files;
  for (int i = 0; i < 7; ++i) files.push_back({"m" + std::to_string(i), 1, std::string(64, 'a'), "asset"});
  FakeServer server(server_dir.path(), {"--manifest", manifest_file(files)});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  std::vector<std::string> parts;
  std::string_view rest = r.error();
  for (auto cut = rest.find(" | "); cut != std::string_view::npos; cut = rest.find(" | ")) {
    parts.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut + 3);
  }
  parts.emplace_back(rest);
  ASSERT_EQ(parts.size(), 5u) << r.error();
  std::set<std::string> distinct(parts.begin(), parts.end());
  EXPECT_EQ(distinct.size(), 5u);
  for (const auto& p : parts)
    EXPECT_NE(p.find(": HTTP status client error (404 Not Found)"), std::string::npos);
  EXPECT_EQ(join_errors({"a", "b", "a", "c", "d", "b", "e", "f"}), "a | b | c | d | e");
  EXPECT_EQ(join_errors({"a", "a"}), "a");
}

// The file lands on disk with its space and umlaut. The server saw the same UTF-8 path after
// decoding the request, and the index keys it by that path.
TEST_F(Synchronise, SpacesAndUmlauts) {
  serve("models/tr \u00e4 b.glb", "tree");
  FakeServer server(server_dir.path());
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_bytes(root / "models" / "tr \u00e4 b.glb"), "tree");
  EXPECT_EQ(server.stats()["paths"][0], "models/tr \u00e4 b.glb");
  EXPECT_TRUE(load_hash_index(folders).entries.contains("models/tr \u00e4 b.glb"));
}

// The error gives the manifest's expected digest, here 64 zeros, then the digest of the served
// bytes. The old target is untouched, and the partial named after the first 12 zeros is removed.
TEST_F(Synchronise, DigestMismatchLeavesTheOldTarget) {
  auto file = serve("a.txt", "new content");
  write_bytes(root / "a.txt", "old");
  FakeServer server(server_dir.path(), {"--wrong-digest", "a.txt"});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Hash mismatch f\u00fcr a.txt: erwartet " + std::string(64, '0') + ", got " +
                           std::string(file.sha256));
  EXPECT_EQ(read_bytes(root / "a.txt"), "old");
  EXPECT_FALSE(fs::exists(root / "a.txt.000000000000.partial"));
}

// Over 5 MiB of varying bytes, read in many pieces, so the digest must cover every piece as it was
// written. Both files serve identical bytes; only the digest promised for bad.bin differs.
TEST_F(Synchronise, LargeBodiesAreHashedAsWritten) {
  std::string body(5 * 1024 * 1024 + 777, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  auto good = serve("big/good.bin", body);
  auto bad = serve("big/bad.bin", body);
  std::string served_digest(bad.sha256);
  std::string other = body;
  other.back() ^= 1;  // the manifest promises a body that differs in its last byte only
  bad.sha256 = sha256_hex(other);
  write_bytes(root / "big/bad.bin", "old");
  FakeServer server(server_dir.path(), {"--manifest", manifest_file({good, bad})});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Hash mismatch f\u00fcr big/bad.bin: erwartet " + std::string(bad.sha256) + ", got " +
                           served_digest);
  EXPECT_EQ(read_bytes(root / "big/good.bin"), body);
  EXPECT_EQ(read_bytes(root / "big/bad.bin"), "old");
  EXPECT_FALSE(fs::exists(partial_path(root / "big/bad.bin", bad)));
}

// Digests compare without regard to case. The upper-case digest verifies, is stored as written,
// and matches again on the next check.
TEST_F(Synchronise, UpperCaseManifestDigest) {
  auto file = serve("a.txt", "content");
  file.sha256 = testing::upper(std::string(file.sha256));
  FakeServer server(server_dir.path(), {"--manifest", manifest_file({file})});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_bytes(root / "a.txt"), "content");
  EXPECT_EQ(load_hash_index(folders).entries.at("a.txt").sha256,
            file.sha256);  // as the manifest wrote it
  // The next check takes it from the index.
  SharedIndex index;
  index.index = load_hash_index(folders);
  EXPECT_FALSE(file_needs_download(root, file, index));
}

// A folder occupies the target, so download and verification succeed but replacing the target
// fails with the OS text. The verified .partial stays beside it.
TEST_F(Synchronise, FolderAtTheTarget) {
  auto file = serve("a.txt", "content");
  fs::create_directories(root / "a.txt" / "inside");
  FakeServer server(server_dir.path());
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  auto target = (root / "a.txt").string();
  EXPECT_EQ(r.error(), "a.txt: remove " + target + ": Is a directory (os error 21)");
  auto partial = root / ("a.txt." + std::string(file.sha256).substr(0, 12) + ".partial");
  EXPECT_EQ(read_bytes(partial), "content");  // complete and verified, left next to it
}

// First round: the truncated body fails with a body error and its partial is removed. The 500 for
// the other file is reported in the same joined error.
TEST_F(Synchronise, BrokenBodies) {
  auto cut = serve("cut.bin", std::string(200000, 'c'));
  auto stalled = serve("stall.bin", std::string(200000, 's'));
  {
    FakeServer server(server_dir.path(), {"--truncate", "cut.bin", "--status", "stall.bin=500"});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("cut.bin: request or response body error"), std::string::npos) << r.error();
    EXPECT_FALSE(fs::exists(partial_path(root / "cut.bin", cut)));
    EXPECT_NE(r.error().find("stall.bin: HTTP status server error (500 Internal Server Error) for url ("),
              std::string::npos)
        << r.error();
  }
  // Second round, with cut.bin gone from the server and fresh data folders: a body stalling past
  // the one-second timeout fails as a decoding error and leaves no partial.
  fs::remove(server_dir.path() / "cut.bin");
  SetUp();
  {
    FakeServer server(server_dir.path(), {"--stall-body", "stall.bin", "--stall-seconds", "20"});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders, testing::short_timeout);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "stall.bin: error decoding response body");
    EXPECT_FALSE(fs::exists(root / ("stall.bin." + std::string(stalled.sha256).substr(0, 12) + ".partial")));
  }
}

// An empty server version never counts as current, even with every file present, yet it is still
// written over "old".
TEST_F(Synchronise, EmptyVersionAllCurrent) {
  serve("a.txt", "alpha");
  write_bytes(root / "a.txt", "alpha");
  write_bytes(folders.local_version_file(), "old");
  FakeServer server(server_dir.path(), {"--version", ""});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->up_to_date);
  EXPECT_EQ(r->message, "Version weicht ab \u2014 bitte aktualisieren.");
  EXPECT_EQ(read_bytes(folders.local_version_file()), "");
}

// A folder sits where the version file goes. The download completes, writing the version fails
// with the bare OS text, and no done event is sent.
TEST_F(Synchronise, LocalVersionUnwritable) {
  serve("a.txt", "alpha");
  fs::create_directories(folders.local_version_file());
  FakeServer server(server_dir.path());
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_bytes(root / "a.txt"), "alpha");
  EXPECT_EQ(phases(rec.payloads()), (std::vector<std::string>{"check", "start", "download"}));
}

// Failures found before downloading leave no trace. ok=false emits no events, and a drive-letter
// path or a "../" path is refused before the hash index is written. Even the cache folder is not
// created.
TEST_F(Synchronise, ManifestFailureAndRefusedPath) {
  {
    FakeServer server(server_dir.path(), {"--manifest-ok-false"});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders);
    EXPECT_EQ(r.error(), "Manifest ok=false");
    EXPECT_TRUE(rec.events().empty());
  }
  {
    FakeServer server(server_dir.path(), {"--manifest", manifest_file({{"C:\\x", 1, "a", "k"}})});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders);
    EXPECT_EQ(r.error(), "C:\\x: path leaves the download folder");
    EXPECT_FALSE(fs::exists(folders.hash_index_file()));
  }
  {
    // Nothing on disk changes, not even the download folder of a fresh installation.
    fs::remove_all(folders.client / "cache");
    FakeServer server(server_dir.path(), {"--manifest", manifest_file({{"../x", 1, "a", "k"}})});
    Recorder rec;
    EXPECT_FALSE(sync_client_files(rec, server.manifest_url(), folders));
    EXPECT_FALSE(fs::exists(folders.client / "cache"));
  }
}

// Every file below the data home, relative to it.
std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) out.insert(fs::relative(e.path(), folder).string());
  return out;
}

// Counts this process's open descriptors through /proc/self/fd, a Linux interface. The iterator's
// own handle is counted alike in both readings.
std::size_t open_descriptors() {
  auto fds = fs::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(fds, fs::directory_iterator()));
}

// Digests holding a NUL, path parts, or just three hex digits must not steer where temporary files
// go. The good file is current and skipped, so the server sees exactly three requests.
TEST_F(Synchronise, DigestTextNeverShapesAPath) {
  auto good = serve("m/tree.glb", "good glb");
  write_bytes(root / "m/tree.glb", "good glb");
  auto nul = serve("m/tree", "tree bytes");
  nul.sha256 = std::string("glb\0zz", 6);  // once cut the temporary name to the good neighbour's
  auto escape = serve("x.bin", "x bytes");
  escape.sha256 = "/../../../..x";
  auto short_hex = serve("s.bin", "short");
  short_hex.sha256 = "abc";
  FakeServer server(server_dir.path(), {"--manifest", manifest_file({good, nul, escape, short_hex})});
  // home is two levels above the client folder, the top of the data home.
  const fs::path home = folders.client.parent_path().parent_path();
  auto before = files_below(home);
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  // Each entry ends in its own error; no other file is touched and nothing lands outside the root.
  for (const auto& f : {nul, escape, short_hex})
    EXPECT_NE(r.error().find("Hash mismatch f\u00fcr " + f.path + ": erwartet " + std::string(f.sha256) +
                             ", got " + sha256_hex(read_bytes(server_dir.path() / f.path))),
              std::string::npos)
        << r.error();
  EXPECT_EQ(read_bytes(root / "m/tree.glb"), "good glb");
  auto after = files_below(home);
  // Apart from the index and the lock file, the set of files under home must be unchanged, so no
  // stray .partial exists anywhere.
  before.insert("Valdrune/client/hash_index.json");
  before.insert("Valdrune/client/launcher.lock");
  EXPECT_EQ(after, before);
  EXPECT_EQ(server.stats()["file_requests"], 3);
}

// Two synchronisations of one folder at once (the launcher page's and the game page's, or two launchers'):
// they take turns, so each file is downloaded once, and both end with every file verified and the version.
TEST_F(Synchronise, TwoAtOnceTakeTurns) {
  // 300 files over seven folders, sized 100 to 4099 bytes by i*37%4000, are synchronised by two
  // runs started together on the same folders.
  std::vector<ManifestFile> files;
  for (int i = 0; i < 300; ++i)
    files.push_back(
        serve(fmt::format("pack{}/file{}.bin", i % 7, i),
              std::string(static_cast<std::size_t>(100 + i * 37 % 4000), static_cast<char>('a' + i % 26))));
  // A little wait per file, so that the two would overlap for a while.
  FakeServer server(server_dir.path(), {"--version", "9", "--delay", "0.01"});
  // Each thread writes only its own slot. The jthreads join at the closing brace, before the
  // results are read.
  std::optional<std::expected<UpdateReport, std::string>> results[2];
  Recorder recorders[2];
  {
    std::jthread runs[2];
    for (int i = 0; i < 2; ++i)
      runs[i] = std::jthread(
          [&, i] { results[i] = sync_client_files(recorders[i], server.manifest_url(), folders); });
  }
  for (const auto& r : results) {
    ASSERT_TRUE(*r) << r->error();
    EXPECT_TRUE((*r)->up_to_date);
  }
  // Exactly 300 requests means whichever run went second found every file current.
  EXPECT_EQ(server.stats()["file_requests"], 300);
  for (const auto& f : files) EXPECT_EQ(sha256_hex(read_bytes(root / f.path)), f.sha256) << f.path;
  EXPECT_EQ(read_bytes(folders.local_version_file()), "9");
  for (const auto& e : fs::recursive_directory_iterator(root))
    EXPECT_FALSE(e.path().native().ends_with(".partial")) << e.path();
}

// "d/./a.txt" and "d//a.txt" name d/a.txt, and a digest differing only in case counts as equal. So
// five entries become two jobs and two requests, while total_files still counts all five and the
// start event counts jobs.
TEST_F(Synchronise, OneJobPerFile) {
  auto a = serve("d/a.txt", "alpha");
  auto alias = a;
  alias.path = "d/./a.txt";
  auto twice = a;
  twice.path = "d//a.txt";
  twice.sha256 = testing::upper(a.sha256);
  auto b = serve("b.txt", "beta");
  {
    FakeServer server(server_dir.path(), {"--manifest", manifest_file({a, b, alias, a, twice}, "7")});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(server.stats()["file_requests"], 2);
    EXPECT_EQ(read_bytes(root / "d/a.txt"), "alpha");
    EXPECT_EQ(files_below(root), (std::set<std::string>{"d/a.txt", "b.txt"}));
    EXPECT_EQ(rec.payloads()[1]["total"], 2);
    EXPECT_EQ(r->total_files, 5u);
    // The next run finds everything current, whichever name the index knows the file by.
    Recorder again;
    ASSERT_TRUE(sync_client_files(again, server.manifest_url(), folders));
    EXPECT_EQ(server.stats()["file_requests"], 2);
  }
  // Second part: "./b.txt" is b.txt with another size. It is refused before any event, index write
  // or request.
  SetUp();
  auto other = b;
  other.path = "./b.txt";
  other.size = 5;
  FakeServer server(server_dir.path(), {"--manifest", manifest_file({a, b, other})});
  Recorder rec;
  auto r = sync_client_files(rec, server.manifest_url(), folders);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "./b.txt: named twice in the manifest with different size or digest");
  EXPECT_TRUE(rec.events().empty());
  EXPECT_FALSE(fs::exists(folders.hash_index_file()));
  EXPECT_EQ(server.stats()["file_requests"], 0);
}

// The second entry's move would take the first one's temporary name, and the first one's move then put the
// second's bytes in its place.
TEST_F(Synchronise, TemporaryNameOfAnotherEntry) {
  auto a = serve("a.bin", "alpha");
  // b is named exactly as a's temporary file: "a.bin.", the first 12 digest characters,
  // ".partial".
  auto b = serve("a.bin." + std::string(a.sha256).substr(0, 12) + ".partial", "other bytes");
  // Both orders are refused as a duplicate naming the later entry, before any download.
  // check_updates gives the same text.
  for (const auto& files : {std::vector{a, b}, std::vector{b, a}}) {
    SetUp();
    FakeServer server(server_dir.path(), {"--manifest", manifest_file(files)});
    Recorder rec;
    auto r = sync_client_files(rec, server.manifest_url(), folders);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), files[1].path + ": named twice in the manifest with different size or digest");
    EXPECT_TRUE(rec.events().empty());
    EXPECT_FALSE(fs::exists(root / "a.bin"));
    EXPECT_EQ(server.stats()["file_requests"], 0);
    auto check = check_updates(rec, server.manifest_url(), folders);
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error(), r.error());
  }
}

// Each case downloads one file directly and then counts descriptors, so releasing the client must
// have closed all its connections. Unlike the version and manifest fetches, a file error carries
// the server's own reason phrase, falling back to "<unknown status code>" when it is empty. No
// .partial may remain in any case.
TEST_F(Synchronise, FileReplies) {
  auto file = serve("a.txt", "alpha");
  struct Case {
    std::vector<std::string> options;
    std::string error;  // "" = success; {url} stands for the file request's URL
  } cases[] = {
      {{"--status", "a.txt=404", "--reason", "Nope"},
       "a.txt: HTTP status client error (404 Nope) for url ({url})"},
      {{"--status", "a.txt=404", "--reason", "Not Found"},
       "a.txt: HTTP status client error (404 Not Found) for url ({url})"},
      {{"--status", "a.txt=599", "--reason", "Odd"},
       "a.txt: HTTP status server error (599 Odd) for url ({url})"},
      {{"--status", "a.txt=599", "--reason", ""},
       "a.txt: HTTP status server error (599 <unknown status code>) for url ({url})"},
      {{"--banner"}, "a.txt: error sending request for url ({url})"},
      // the file comes from where the 304 sends it, and its head is taken once
      {{"--redirects", "1", "--redirect-code", "304"}, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    FakeServer server(server_dir.path(), c.options);
    auto url = server.manifest_url() + "?file=a.txt";
    auto open_before = open_descriptors();
    auto client = build_http_client().value();
    auto r = download_file(*client, server.manifest_url(), root, file);
    client.reset();  // and with it its connections
    EXPECT_EQ(open_descriptors(), open_before) << c.options[0];
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(read_bytes(root / "a.txt"), "alpha");
    } else {
      ASSERT_FALSE(r) << c.error;
      auto expected = c.error;
      // Splices the file request's URL in at the "{url}" marker.
      expected.replace(expected.find("{url}"), 5, url);
      EXPECT_EQ(r.error(), expected);
    }
    EXPECT_FALSE(fs::exists(partial_path(root / "a.txt", file)));
  }
}

// The target's folders are created before the request, so a 404 leaves deep/er existing but empty.
TEST_F(Synchronise, DownloadOfOneFile) {
  auto file = serve("deep/er/f.bin", "payload");
  FakeServer server(server_dir.path(), {"--status", "deep/er/f.bin=404"});
  auto client = build_http_client().value();
  auto r = download_file(*client, server.manifest_url(), root, file);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "deep/er/f.bin: HTTP status client error (404 Not Found) for url (" +
                           server.manifest_url() + "?file=deep%2Fer%2Ff.bin)");
  EXPECT_TRUE(fs::is_directory(root / "deep" / "er"));  // the folder came first
  EXPECT_TRUE(fs::is_empty(root / "deep" / "er"));      // no partial file

  // partial_path keeps the first 12 characters of a hex digest, in its case, or all of a shorter
  // one. Any non-hex character, or an empty digest, gives "invalid".
  EXPECT_EQ(partial_path(root / "m/tree.glb", {"m/tree.glb", 1, "3fa91c07be2d99aa", "k"}),
            root / "m/tree.glb.3fa91c07be2d.partial");
  EXPECT_EQ(partial_path(root / "a", {"a", 1, "12345678", "k"}), root / "a.12345678.partial");
  EXPECT_EQ(partial_path(root / "a", {"a", 1, "ABCDEF0123456789", "k"}), root / "a.ABCDEF012345.partial");
  for (const std::string& bad :
       std::vector<std::string>{"\u00e4\u00e4\u00e4", "/../../../..x", std::string("glb\0zz", 6), "abc ", ""})
    EXPECT_EQ(partial_path(root / "x", {"x", 1, bad, "k"}), root / "x.invalid.partial") << bad;
}

// finalize_partial moves the partial over the target, replacing its old content. When it fails,
// the text names both attempts, rename and copy, each with its OS message, joined by " / ".
TEST_F(Synchronise, FinalizePartial) {
  write_bytes(root / "t.partial", "new");
  write_bytes(root / "t", "old");
  ASSERT_TRUE(finalize_partial(root / "t.partial", root / "t"));
  EXPECT_EQ(read_bytes(root / "t"), "new");
  EXPECT_FALSE(fs::exists(root / "t.partial"));
  auto missing = finalize_partial(root / "none.partial", root / "u");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "rename/copy " + (root / "none.partial").string() + " \u2192 " + (root / "u").string() +
                ": No such file or directory (os error 2) / No such file or directory (os error 2)");
  // A folder name that is not valid text is written with replacement characters.
  fs::path odd = root / "odd\xff";
  fs::create_directories(odd);
  auto lossy = finalize_partial(odd / "none.partial", odd / "u");
  ASSERT_FALSE(lossy);
  EXPECT_EQ(lossy.error().rfind("rename/copy " + root.string() + "/odd\uFFFD/none.partial \u2192 " +
                                    root.string() + "/odd\uFFFD/u: ",
                                0),
            0u)
      << lossy.error();
}

}  // namespace
}  // namespace valdrune::sync
