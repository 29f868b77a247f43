#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "sync/file_check.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::read_bytes;
using testing::sha256_hex;
using testing::write_bytes;
namespace fs = std::filesystem;

class FileCheck_ : public testing::SyncTest {};

TEST_F(FileCheck_, TargetPaths) {
  for (const char* refused : {"../x", "\\x", "/x", "C:\\x", "c:x", "a/../../x", "..", "a\\..\\b",
                              "\\\\server\\share\\x", "\\\\?\\C:\\x", "//server/x", "a/.."}) {
    auto t = target_path("/r", refused);
    ASSERT_FALSE(t) << refused;
    EXPECT_EQ(t.error(), std::string(refused) + ": path leaves the download folder");
  }
  struct Case {
    const char* path;
    const char* expected;
  } accepted[] = {
      {"a/./b.txt", "/r/a/./b.txt"}, {"a\\b.txt", "/r/a/b.txt"}, {"a//b", "/r/a//b"}, {"...", "/r/..."},
      {"a..b/c", "/r/a..b/c"},       {"1:x", "/r/1:x"},
  };
  for (const auto& c : accepted) {
    auto t = target_path("/r", c.path);
    ASSERT_TRUE(t) << c.path;
    EXPECT_EQ(t->string(), c.expected);
  }
  std::vector<ManifestFile> files{{"ok", 1, "x", "k"}, {"a/../../x", 1, "x", "k"}, {"../y", 1, "x", "k"}};
  EXPECT_EQ(validate_paths("/r", files).error(), "a/../../x: path leaves the download folder");
}

TEST_F(FileCheck_, OneFile) {
  const std::string content = "content of a";
  const std::string digest = sha256_hex(content);
  write_bytes(root / "a.txt", content);
  const auto mtime = modification_seconds(root / "a.txt");
  ASSERT_GT(mtime, 0);
  ManifestFile file{"a.txt", content.size(), digest, "asset"};

  {  // no entry: hashed, current, entry written with the lower-case digest
    SharedIndex index;
    file.sha256 = testing::upper(digest);
    EXPECT_FALSE(file_needs_download(root, file, index));
    EXPECT_EQ(index.index.entries.at("a.txt"), (HashIndexEntry{content.size(), mtime, digest}));
    file.sha256 = digest;
  }
  {  // index hit (upper-case digest in the index): current without reading, so a lying entry wins
    SharedIndex index;
    write_bytes(root / "a.txt", std::string(content.size(), 'x'));
    ::utimbuf times{mtime, mtime};
    ::utime((root / "a.txt").c_str(), &times);
    index.index.entries["a.txt"] = {content.size(), mtime, testing::upper(digest)};
    EXPECT_FALSE(file_needs_download(root, file, index));
    EXPECT_EQ(index.index.entries.at("a.txt").sha256, testing::upper(digest));
    write_bytes(root / "a.txt", content);
    ::utime((root / "a.txt").c_str(), &times);
  }
  {  // time changed: hashed, matches, entry takes the new time
    SharedIndex index;
    index.index.entries["a.txt"] = {content.size(), mtime - 100, digest};
    EXPECT_FALSE(file_needs_download(root, file, index));
    EXPECT_EQ(index.index.entries.at("a.txt").mtime, mtime);
  }
  {  // digest differs: needs download, entry rewritten with what is on disk
    SharedIndex index;
    index.index.entries["a.txt"] = {content.size(), mtime, "0000"};
    ManifestFile other = file;
    other.sha256 = std::string(64, 'f');
    EXPECT_TRUE(file_needs_download(root, other, index));
    EXPECT_EQ(index.index.entries.at("a.txt"), (HashIndexEntry{content.size(), mtime, digest}));
  }
  {  // wrong size: needs download, entry untouched
    SharedIndex index;
    index.index.entries["a.txt"] = {1, 2, "old"};
    ManifestFile other = file;
    other.size = content.size() + 1;
    EXPECT_TRUE(file_needs_download(root, other, index));
    EXPECT_EQ(index.index.entries.at("a.txt"), (HashIndexEntry{1, 2, "old"}));
  }
  {  // missing, and a folder at the target
    SharedIndex index;
    EXPECT_TRUE(file_needs_download(root, {"missing.txt", 1, digest, "k"}, index));
    fs::create_directories(root / "folder");
    EXPECT_TRUE(file_needs_download(root, {"folder", 0, digest, "k"}, index));
    EXPECT_TRUE(index.index.entries.empty());
  }
}

TEST_F(FileCheck_, CheckFilesKeepsOrder) {
  std::vector<ManifestFile> files;
  for (int i = 0; i < 40; ++i) {
    std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
    std::string content = "file " + std::to_string(i);
    if (i % 4 != 0) write_bytes(root / name, content);
    files.push_back({name, content.size(), sha256_hex(content), "k"});
  }
  SharedIndex index;
  auto results = check_files(nullptr, root, files, index);
  ASSERT_EQ(results.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(results[i].needs_download, i % 4 == 0) << i;
    EXPECT_EQ(results[i].size, files[i].size);
  }
  EXPECT_EQ(index.index.entries.size(), 30u);
}

TEST_F(FileCheck_, ThrottledProgress) {
  std::vector<ManifestFile> files;
  for (int i = 0; i < 500; ++i) files.push_back({"m" + std::to_string(i), 1, "x", "k"});
  testing::Recorder rec;
  SharedIndex index;
  check_files(&rec, root, files, index);
  auto events = rec.payloads();
  int first = 0, last = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e["phase"], "check");
    EXPECT_EQ(e["total"], 500);
    if (e["current"] == 1) ++first;
    if (e["current"] == 500) ++last;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 1);
  EXPECT_LE(events.size(), 52u);  // the first, one per step of 10, the last
  EXPECT_GE(events.size(), 3u);

  testing::Recorder none;
  EXPECT_TRUE(check_files(&none, root, {}, index).empty());
  EXPECT_TRUE(none.events().empty());

  testing::Recorder three;
  check_files(&three, root, {{"a", 1, "x", "k"}, {"b", 1, "x", "k"}, {"c", 1, "x", "k"}}, index);
  auto small = three.payloads();
  EXPECT_GE(small.size(), 2u);
  EXPECT_LE(small.size(), 3u);
  EXPECT_EQ(std::count_if(small.begin(), small.end(), [](auto& e) { return e["current"] == 3; }), 1);
}

TEST_F(FileCheck_, IndexFile) {
  EXPECT_TRUE(load_hash_index(data_folders()).entries.empty());  // missing
  for (std::string bad : {"", "{", "not json", "{\"entries\":null}", "\xff\xfe"}) {
    write_bytes(data_folders().hash_index_file(), bad);
    EXPECT_TRUE(load_hash_index(data_folders()).entries.empty()) << bad;
    EXPECT_EQ(read_bytes(data_folders().hash_index_file()), bad);  // left in place
  }
  HashIndex index;
  index.entries["a b/ä.txt"] = {3, 1700000000, "ab"};
  save_hash_index(data_folders(), index);
  EXPECT_EQ(read_bytes(data_folders().hash_index_file()),
            R"({"entries":{"a b/ä.txt":{"size":3,"mtime":1700000000,"sha256":"ab"}}})");
  EXPECT_EQ(load_hash_index(data_folders()), index);

  write_bytes(root / "x.bin", "xyz");
  SharedIndex shared;
  record_index_entry(shared, "x.bin", 3, "ABC", root / "x.bin");
  EXPECT_EQ(shared.index.entries.at("x.bin"),
            (HashIndexEntry{3, modification_seconds(root / "x.bin"), "ABC"}));
  record_index_entry(shared, "gone", 1, "d", root / "gone");
  EXPECT_EQ(shared.index.entries.at("gone").mtime, 0);
}

TEST_F(FileCheck_, Sha256) {
  write_bytes(root / "big", std::string(300000, 'q'));
  EXPECT_EQ(file_sha256(root / "big"), sha256_hex(std::string(300000, 'q')));
  EXPECT_EQ(file_sha256(root / "none"), "");
  EXPECT_TRUE(same_digest("abCD", "ABcd"));
  EXPECT_FALSE(same_digest("abc", "abcd"));
}

}  // namespace
}  // namespace valdrune::sync
