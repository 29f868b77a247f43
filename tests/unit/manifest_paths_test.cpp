/*
 * Tests the manifest path checks. target_path must refuse any path that could leave the download
 * folder or that Windows would read as a device, stream or trimmed name, and must place every
 * other path under the root. manifest_targets must map each entry to the index of the first entry
 * with the same target, or refuse the whole manifest with the first problem it meets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_io.h"
#include "sync/manifest_paths.h"

namespace valdrune::sync {
namespace {

TEST(ManifestPaths, TargetPaths) {
  for (const char* refused : {"../x", "\\x", "/x", "C:\\x", "c:x", "a/../../x", "..", "a\\..\\b",
                              "\\\\server\\share\\x", "\\\\?\\C:\\x", "//server/x", "a/..",
                              // names that Windows reads as something else: devices, streams, trimmed names
                              "CON", "con.txt", "a/NUL", "Lpt9.log", "aux.tar.gz", "com1 .txt", "PRN ", "1:x",
                              "a/b:c", "a.", "a ", "dir./x", "...", "x\\nul"}) {
    auto t = target_path("/r", refused);
    ASSERT_FALSE(t) << refused;
    // Every refusal, the Windows names included, uses this one message, prefixed by the path as
    // given.
    EXPECT_EQ(t.error(), std::string(refused) + ": path leaves the download folder");
  }
  struct Case {
    const char* path;
    const char* expected;
  } accepted[] = {
      {"a/./b.txt", "/r/a/./b.txt"},
      {"a\\b.txt", "/r/a/b.txt"},
      {"a//b", "/r/a//b"},
      {"a..b/c", "/r/a..b/c"},
      {".hidden", "/r/.hidden"},
      {"console.txt", "/r/console.txt"},
      {"a.con/com10/lpt", "/r/a.con/com10/lpt"},
      {" a", "/r/ a"},
  };
  for (const auto& c : accepted) {
    auto t = target_path("/r", c.path);
    ASSERT_TRUE(t) << c.path;
    // make_preferred lets the comparison hold on Windows, where separators become backslashes; "."
    // and empty components are kept, and only backslashes are turned into separators.
    EXPECT_EQ(t->native(), path_from_utf8(c.expected).make_preferred().native());
  }
}

TEST(ManifestPaths, OneTargetPerFile) {
  // A 64-character digest; the temporary names below repeat twelve of its characters, and a name
  // with other characters, as in the last case, does not clash.
  const std::string d = std::string(64, 'a');
  struct Case {
    std::vector<ManifestFile> files;
    std::vector<std::size_t> first;  // empty: refused with `error`
    std::string error;
  } cases[] = {
      {{{"a/b.txt", 1, d, "k"}, {"c", 1, d, "k"}}, {0, 1}, ""},
      // the same file by its name, through "." and empty components, and with the digest in another case
      {{{"a/b.txt", 1, d, "k"},
        {"a/./b.txt", 1, d, "k"},
        {"a//b.txt", 1, std::string(64, 'A'), "x"},
        {"a\\b.txt", 1, d, "k"},
        {"a/b.txt", 1, d, "k"}},
       {0, 0, 0, 0, 0},
       ""},
      {{{"x", 1, d, "k"}, {"y", 2, d, "k"}, {"./y", 3, d, "k"}},
       {},
       "./y: named twice in the manifest with "
       "different size or digest"},
      {{{"x", 1, d, "k"}, {"x", 1, std::string(64, 'b'), "k"}},
       {},
       "x: named twice in the manifest with "
       "different size or digest"},
      {{{"ok", 1, d, "k"}, {"a/../../x", 1, d, "k"}, {"../y", 1, d, "k"}},
       {},
       "a/../../x: path leaves the download folder"},
      // one entry's file is another's temporary file, whichever comes first and however it is written
      {{{"a.bin", 1, d, "k"}, {"a.bin.aaaaaaaaaaaa.partial", 9, d, "k"}},
       {},
       "a.bin.aaaaaaaaaaaa.partial: named twice in the manifest with different size or digest"},
      {{{"x/a.bin.aaaaaaaaaaaa.partial", 9, d, "k"}, {"x\\.\\a.bin", 1, d, "k"}},
       {},
       "x\\.\\a.bin: named twice in the manifest with different size or digest"},
      {{{"v", 1, "not hex", "k"}, {"v.invalid.partial", 1, d, "k"}},
       {},
       "v.invalid.partial: named twice in the manifest with different size or digest"},
      {{{"/a", 1, d, "k"}, {"file.aaaaaaaaaaaa.partial", 1, d, "k"}},
       {},
       "/a: path leaves the download folder"},
      // temporary names of other folders and other digests
      {{{"a.bin", 1, d, "k"},
        {"x/a.bin.aaaaaaaaaaaa.partial", 1, d, "k"},
        {"a.bin.bbbbbbbbbbbb.partial", 1, d, "k"},
        {"./a.bin", 1, std::string(64, 'A'), "k"}},
       {0, 1, 2, 0},
       ""},
  };
  for (const auto& c : cases) {
    // Entries that reach one target with equal size and digest share the first index. Digest case
    // is ignored, and the last field is not compared, as the "x" entry shows. A different size or
    // digest is refused naming the later entry, e.g. "./y" in the third case.
    auto first = manifest_targets("/r", c.files);
    if (c.first.empty()) {
      // With several bad paths the first in manifest order is named, as with "a/../../x" before
      // "../y".
      ASSERT_FALSE(first) << c.error;
      EXPECT_EQ(first.error(), c.error);
    } else {
      ASSERT_TRUE(first) << first.error();
      EXPECT_EQ(*first, c.first);
    }
  }
}

}  // namespace
}  // namespace valdrune::sync
