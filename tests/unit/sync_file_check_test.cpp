#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>
#include <set>

#include "sync/file_check.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::read_bytes;
using testing::sha256_hex;
using testing::write_bytes;
namespace fs = std::filesystem;

class FileCheck_ : public testing::SyncTest {};

TEST_F(FileCheck_, AFileNamedTwiceIsDownloadedOnce) {
  // A file any of whose entries needs downloading is downloaded once, by its first entry.
  EXPECT_EQ(files_to_download({{false, 1}, {true, 1}, {true, 2}, {false, 1}}, {0, 0, 2, 3}),
            (std::vector<std::size_t>{0, 2}));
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

// What the throttle promises whatever the order in which the pool's threads finish: every file count is
// reported at most once, the last file's always; an exchange other than the first file's raises the last
// reported count by a step at least, and the first file's can lower it once, so the events stay near n /
// step.
void expect_throttled(const std::vector<nlohmann::json>& events, std::uint64_t n, std::uint64_t step) {
  std::set<std::uint64_t> counts;
  for (const auto& e : events) {
    EXPECT_EQ(e["phase"], "check");
    EXPECT_EQ(e["total"], n);
    auto current = e["current"].get<std::uint64_t>();
    EXPECT_TRUE(current >= 1 && current <= n) << current;
    EXPECT_TRUE(counts.insert(current).second) << "reported twice: " << current;
  }
  EXPECT_TRUE(counts.contains(n));
  EXPECT_LE(events.size(), 2 * (n / step) + 2);
}

TEST_F(FileCheck_, ThrottledProgress) {
  std::vector<ManifestFile> files;
  for (int i = 0; i < 500; ++i) files.push_back({"m" + std::to_string(i), 1, "x", "k"});
  testing::Recorder rec;
  SharedIndex index;
  check_files(&rec, root, files, index);
  expect_throttled(rec.payloads(), 500, 10);

  testing::Recorder none;
  EXPECT_TRUE(check_files(&none, root, {}, index).empty());
  EXPECT_TRUE(none.events().empty());

  testing::Recorder three;
  check_files(&three, root, {{"a", 1, "x", "k"}, {"b", 1, "x", "k"}, {"c", 1, "x", "k"}}, index);
  expect_throttled(three.payloads(), 3, 1);
}

TEST_F(FileCheck_, IndexFile) {
  EXPECT_TRUE(load_hash_index(folders).entries.empty());  // missing
  for (std::string bad : {"", "{", "not json", "{\"entries\":null}", "\xff\xfe"}) {
    write_bytes(folders.hash_index_file(), bad);
    EXPECT_TRUE(load_hash_index(folders).entries.empty()) << bad;
    EXPECT_EQ(read_bytes(folders.hash_index_file()), bad);  // left in place
  }
  HashIndex index;
  index.entries["a b/ä.txt"] = {3, 1700000000, "ab"};
  save_hash_index(folders, index);
  EXPECT_EQ(read_bytes(folders.hash_index_file()),
            R"({"entries":{"a b/ä.txt":{"size":3,"mtime":1700000000,"sha256":"ab"}}})");
  EXPECT_EQ(load_hash_index(folders), index);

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
  // A text that is not hexadecimal never matches, not even itself.
  for (std::string_view bad :
       {std::string_view(), std::string_view("xyz"), std::string_view("/../x"), std::string_view("ab\0c", 4)})
    EXPECT_FALSE(same_digest(bad, bad));
}

}  // namespace
}  // namespace valdrune::sync
