/*
 * Pins down the parsing rules of the sync records: the version reply, the manifest and the local
 * hash index. Each is accepted either as a JSON object with named fields or as an array giving the
 * fields in order. Parsers return expected-like results whose error texts name the broken rule,
 * such as a missing or duplicate field or a wrong element count. The hash index is also written
 * with hash_index_to_json and read back, and DigestText is checked to keep digests of any length
 * unchanged.
 */
#include <gtest/gtest.h>

#include "sync/records.h"

namespace valdrune::sync {
namespace {

// file_count is 0 when absent and takes the full u64 range. Unknown fields, nested ones included,
// are skipped, and a trailing newline is allowed. In array form, ok and version are required and
// file_count may follow.
TEST(SyncRecords, VersionResponseReads) {
  struct Case {
    std::string text;
    VersionResponse expected;
  } cases[] = {
      {R"({"ok":true,"version":"1.2.0"})", {true, "1.2.0", 0}},
      {R"({"version":"1.2.0","ok":false,"file_count":7})", {false, "1.2.0", 7}},
      {R"({"ok":true,"version":"v","extra":[{"a":[1,{"b":null}]},2.5]})", {true, "v", 0}},
      {R"([true,"v"])", {true, "v", 0}},
      {R"([true,"v",3])", {true, "v", 3}},
      {"{\"ok\":true,\"version\":\"v\"}\n", {true, "v", 0}},
      {R"({"ok":true,"version":"v","file_count":18446744073709551615})",
       {true, "v", 18446744073709551615ull}},
  };
  for (const auto& c : cases) {
    auto r = parse_version_response(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.text;
  }
}

// Errors with stable wording are matched by a part; an empty part only demands failure. Both
// "[true]" and four elements are refused as not having 3. Any text after the value fails, and a
// NUL right after the 25-character object is reported at column 26.
TEST(SyncRecords, VersionResponseRefuses) {
  struct Case {
    std::string text;
    std::string message_part;
  } cases[] = {
      {R"({"version":"1.2.0"})", "missing field `ok`"},
      {R"({"ok":true,"ok":true,"version":"v"})", "duplicate field `ok`"},
      {R"([true])", "struct VersionResponse with 3 elements"},
      {R"([true,"v",1,2])", "struct VersionResponse with 3 elements"},
      {R"({"ok":true,"version":"v"} x)", ""},
      {R"({"ok":true,"version":"v"}{})", ""},
      {std::string(R"({"ok":true,"version":"v"})") + '\0' + "x", "trailing characters at line 1 column 26"},
      {R"({"ok":1,"version":"v"})", "a boolean"},
      {R"({"ok":true,"version":null})", "a string"},
      {R"({"ok":true,"version":"v","file_count":-1})", "u64"},
      {"", ""},
      {"  \n", ""},
      {"5", "struct VersionResponse"},
  };
  for (const auto& c : cases) {
    auto r = parse_version_response(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().find(c.message_part), std::string::npos) << c.text << ": " << r.error();
  }
}

// A manifest file entry with all four fields that the parser requires.
const std::string file_a = R"({"path":"a/b.txt","size":3,"sha256":"AB","kind":"asset"})";

// base_url is optional: absent and null both give nullopt. In array form a manifest is ok,
// version, file_count, total_bytes, base_url, files, and a file is path, size, sha256, kind.
TEST(SyncRecords, ManifestReads) {
  auto m =
      parse_manifest(R"({"ok":true,"version":"2","file_count":1,"total_bytes":3,"files":[)" + file_a + "]}");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->base_url, std::nullopt);
  ASSERT_EQ(m->files.size(), 1u);
  EXPECT_EQ(m->files[0], (ManifestFile{"a/b.txt", 3, "AB", "asset"}));

  auto with_null =
      parse_manifest(R"({"ok":true,"version":"","file_count":0,"total_bytes":0,"base_url":null,"files":[]})");
  ASSERT_TRUE(with_null) << with_null.error();
  EXPECT_EQ(with_null->base_url, std::nullopt);
  EXPECT_TRUE(with_null->files.empty());

  auto with_base = parse_manifest(R"([true,"2",0,0,"https://x/",[]])");
  ASSERT_TRUE(with_base) << with_base.error();
  EXPECT_EQ(with_base->base_url, "https://x/");

  auto positional_file = parse_manifest(R"([true,"2",0,0,null,[["p",18446744073709551615,"d","k"]]])");
  ASSERT_TRUE(positional_file) << positional_file.error();
  EXPECT_EQ(positional_file->files[0].size, 18446744073709551615ull);
}

// Each case breaks one rule. A manifest may not lack total_bytes or file_count, and files may not
// be null or an object. A file may not lack kind or have a null kind, and its size may not be
// negative, fractional, a string, or 2^64. base_url may not be a number. A positional file may not
// be short and the manifest array may have no extra element. A version may not be invalid UTF-8.
TEST(SyncRecords, ManifestRefuses) {
  auto head = std::string(R"({"ok":true,"version":"2","file_count":1,"total_bytes":3,)");
  const std::string cases[] = {
      R"({"ok":true,"version":"2","file_count":1,"files":[]})",
      R"({"ok":true,"version":"2","total_bytes":1,"files":[]})",
      head + R"("files":null})",
      head + R"("files":{}})",
      head + R"("files":[{"path":"a","size":1,"sha256":"x"}]})",
      head + R"("files":[{"path":"a","size":-1,"sha256":"x","kind":"k"}]})",
      head + R"("files":[{"path":"a","size":1.5,"sha256":"x","kind":"k"}]})",
      head + R"("files":[{"path":"a","size":"1","sha256":"x","kind":"k"}]})",
      head + R"("files":[{"path":"a","size":18446744073709551616,"sha256":"x","kind":"k"}]})",
      head + R"("files":[{"path":"a","size":1,"sha256":"x","kind":null}]})",
      head + R"("base_url":5,"files":[]})",
      head + R"("files":[["a",1,"x"]]})",
      R"([true,"2",0,0,null,[],1])",
      "{\"ok\":true,\"version\":\"\xff\",\"file_count\":0,\"total_bytes\":0,\"files\":[]}",
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_manifest(c)) << c;
  // Array forms that are too short name the expected element count: 4 for a file, 6 for a
  // manifest.
  auto short_file = parse_manifest(head + R"("files":[["a",1,"x"]]})");
  EXPECT_NE(short_file.error().find("struct ManifestFile with 4 elements"), std::string::npos)
      << short_file.error();
  auto short_manifest = parse_manifest(R"([true,"2",0])");
  EXPECT_NE(short_manifest.error().find("struct Manifest with 6 elements"), std::string::npos)
      << short_manifest.error();
}

// An empty index may be {}, [] or an empty entries object, so entries may be absent. For a key
// given twice the last value wins, unlike the duplicate fields refused in version replies. mtime
// takes the full int64 range, down to its minimum in array form.
TEST(SyncRecords, HashIndex) {
  for (const char* empty : {"{}", "[]", R"({"entries":{}})", " {\"entries\":{}}\n"}) {
    auto i = parse_hash_index(empty);
    ASSERT_TRUE(i) << empty << ": " << i.error();
    EXPECT_TRUE(i->entries.empty());
  }
  auto twice = parse_hash_index(
      R"({"entries":{"a":{"size":1,"mtime":-5,"sha256":"x"},"a":{"sha256":"y","mtime":9223372036854775807,"size":2}}})");
  ASSERT_TRUE(twice) << twice.error();
  ASSERT_EQ(twice->entries.size(), 1u);
  EXPECT_EQ(twice->entries.at("a"), (HashIndexEntry{2, 9223372036854775807, "y"}));
  auto negative = parse_hash_index(R"({"entries":{"a":[1,-9223372036854775808,"x"]}})");
  ASSERT_TRUE(negative) << negative.error();
  EXPECT_EQ(negative->entries.at("a").mtime, std::numeric_limits<std::int64_t>::min());

  // Refused: entries null or an array, an entry missing fields or too short, a fractional mtime,
  // an mtime one past the int64 maximum, empty text, and two values in a row.
  for (const char* bad :
       {R"({"entries":null})", R"({"entries":[]})", R"({"entries":{"a":{"size":1}}})",
        R"({"entries":{"a":[1,2]}})", R"({"entries":{"a":{"size":1,"mtime":1.0,"sha256":"x"}}})",
        R"({"entries":{"a":{"size":1,"mtime":9223372036854775808,"sha256":"x"}}})", "", "{} {}"}) {
    EXPECT_FALSE(parse_hash_index(bad)) << bad;
  }
  auto short_entry = parse_hash_index(R"({"entries":{"a":[1,2]}})");
  EXPECT_NE(short_entry.error().find("struct HashIndexEntry with 3 elements"), std::string::npos);
  std::string after_nul = R"({"entries":{}})";
  after_nul += '\0';
  // The object is 14 characters long, so the NUL sits at column 15.
  EXPECT_EQ(parse_hash_index(after_nul).error(), "trailing characters at line 1 column 15");
}

// nested(n) places n-1 arrays inside the outer object, making the text n levels deep: 127 levels
// parse and 128 fail.
TEST(SyncRecords, NestingLimit) {
  auto nested = [](int levels) {
    std::string extra(levels - 1, '[');
    extra += std::string(levels - 1, ']');
    return R"({"ok":true,"version":"v","x":)" + extra + "}";
  };
  EXPECT_TRUE(parse_version_response(nested(127)));
  EXPECT_FALSE(parse_version_response(nested(128)));
}

// Output is compact, with fields in the order size, mtime, sha256. "b" was inserted first yet is
// written second, so keys come out ordered. ä is written as raw UTF-8, not escaped, and parsing
// the text gives an equal index.
TEST(SyncRecords, HashIndexWrittenCompact) {
  HashIndex i;
  i.entries["b"] = {2, -1, "y"};
  i.entries["a/ä"] = {1, 5, "x"};
  auto text = hash_index_to_json(i);
  EXPECT_EQ(
      text,
      R"({"entries":{"a/ä":{"size":1,"mtime":5,"sha256":"x"},"b":{"size":2,"mtime":-1,"sha256":"y"}}})");
  EXPECT_EQ(parse_hash_index(text).value(), i);
  EXPECT_EQ(hash_index_to_json({}), R"({"entries":{}})");
}

// A digest is kept as written whatever its length, also across the size held in place, and through copies
// and reassignment of either kind.
TEST(SyncRecords, DigestsOfAnyLength) {
  for (std::size_t length : {0u, 1u, 63u, 64u, 65u, 300u}) {
    std::string digest(length, 'a');
    // The letters cycle a to z, so a lost or shifted byte changes the text.
    for (std::size_t i = 0; i < length; ++i) digest[i] = static_cast<char>('a' + i % 26);
    auto manifest = parse_manifest(R"({"ok":true,"version":"v","file_count":1,"total_bytes":1,"files":[)"
                                   R"({"path":"p","size":1,"sha256":")" +
                                   digest + R"(","kind":"asset"}]})");
    ASSERT_TRUE(manifest) << manifest.error();
    const DigestText& read = manifest->files.at(0).sha256;
    EXPECT_EQ(read.view(), digest);
    EXPECT_EQ(read.size(), length);

    HashIndex index;
    // The parsed digest goes into a hash index and through JSON and back, which must keep it
    // intact.
    index.entries["p"] = {1, 2, read};
    auto again = parse_hash_index(hash_index_to_json(index));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->entries.at("p").sha256.view(), digest);

    DigestText copy = read;
    EXPECT_EQ(copy, read);
    // Reassigning to 5, 64 and 100 characters and back to the original moves between lengths
    // below, at and above 64 in both directions.
    for (std::size_t other : {5u, 64u, 100u}) {
      copy = DigestText(std::string(other, 'z'));
      EXPECT_EQ(copy.view(), std::string(other, 'z'));
      copy = read;
      EXPECT_EQ(copy.view(), digest);
    }
    // DigestText formats with fmt as its plain text.
    EXPECT_EQ(fmt::format("<{}>", read), "<" + digest + ">");
  }
}

}  // namespace
}  // namespace valdrune::sync
