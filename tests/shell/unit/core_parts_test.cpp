// Brotli, content types, globs, semantic versions and paths.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/acl.h"
#include "shell/context.h"
#include "src/brotli.h"
#include "src/content_type.h"
#include "src/glob.h"
#include "src/path_ops.h"

namespace {

// Produces input for brotli_decompress with the Brotli library's own encoder. The buffer is the
// encoder's worst-case bound plus slack, and size is both in and out: the capacity before the
// call, the written length after it.
std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                    in.size(), in.data(), &size, out.data()));
  // Shrinks the buffer to the bytes the encoder actually wrote.
  out.resize(size);
  return out;
}

// An empty input, UTF-8 text and 300 KiB of varied bytes must each come back unchanged after
// compression and decompression.
TEST(Brotli, RoundTripsEmptyTextAndLargeInput) {
  std::vector<std::uint8_t> large(300 * 1024);
  // i * 7919 % 251 gives values 0 to 250 that change from each byte to the next and repeat every
  // 251 bytes.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7919 % 251);
  const std::string text = "<!doctype html><p>Grüße</p>";
  for (const auto& input :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(text.begin(), text.end()), large}) {
    EXPECT_EQ(shell::brotli_decompress(compress(input)).value(), input);
  }
}

// Three kinds of bad stream each get a distinct result.
TEST(Brotli, RefusesTruncatedCorruptAndTrailingBytes) {
  const std::string text(5000, 'a');
  auto packed = compress(std::vector<std::uint8_t>(text.begin(), text.end()));
  auto truncated = packed;
  truncated.resize(packed.size() / 2);
  // Half of the compressed 5000 'a's ends mid-stream, so the decoder runs out of input and reports
  // truncation rather than corruption.
  EXPECT_EQ(shell::brotli_decompress(truncated).error(), "brotli stream is truncated");
  std::vector<std::uint8_t> junk{0xff, 0xff, 0xff, 0xff, 0x00};
  EXPECT_EQ(shell::brotli_decompress(junk).error(), "brotli stream is corrupt");
  auto trailing = packed;
  trailing.push_back(0);
  // Even one byte after a complete stream counts as corruption; it is not ignored.
  EXPECT_EQ(shell::brotli_decompress(trailing).error(), "brotli stream is corrupt");
}

// Only the extension of the last path segment counts, and it is matched without regard to case, as
// "/x.CSS" shows. A path without a dot falls back to application/octet-stream, and so does
// "/dir.js/file", whose dot is in a directory name.
TEST(ContentType, ByExtensionCaseInsensitive) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"/index.html", "text/html"},
      {"/assets/index-pFcsVize.js", "text/javascript"},
      {"/a/b.mjs", "text/javascript"},
      {"/x.CSS", "text/css"},
      {"/bg.jpg", "image/jpeg"},
      {"/logo.png", "image/png"},
      {"/i.svg", "image/svg+xml"},
      {"/d.json", "application/json"},
      {"/f.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::content_type_for(path), type) << path;
}

TEST(Glob, MatchesTheOpenerScope) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases{
      {"https://*", "https://example.com/a?b#c", true},
      {"https://*", "http://example.com/", false},
      {"http://*", "https://example.com/", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"tel:*", "file:///etc/passwd", false},
      {"*", "", true},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
  };
  for (const auto& [pattern, text, expected] : cases) {
    EXPECT_EQ(shell::glob_match(pattern, text), expected) << pattern << " ~ " << text;
  }
}

// A star or question mark in the text is an ordinary character: the pattern's star still spans it, and
// still gives way when what follows needs the characters (a deny list on these patterns must not fail open).
TEST(Glob, WildcardsInTheTextAreOrdinaryCharacters) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases{
      {"*", "**", true},
      {"*", "*x", true},
      {"*x", "*x", true},
      {"*x", "**", false},
      {"https://*", "https://*.example/", true},
      {"https://*.example/", "https://*.example/", true},
      {"https://*.example/", "https://*.other/", false},
      {"*.example/*", "https://a*.example/*?", true},
      {"a*b", "a*", false},
      {"a*b", "a**b", true},
      {"a**b", "a*b", true},
      {"*a*b", "x*a*b*b", true},
      {"*?", "*", true},
      {"?*", "", false},
      {"a*?c", "a*?c", true},
  };
  for (const auto& [pattern, text, expected] : cases) {
    EXPECT_EQ(shell::glob_match(pattern, text), expected) << pattern << " ~ " << text;
  }
  // In a label pattern the star still spans a literal star in the label. "a?" fails against "a*"
  // because a label pattern treats "?" as an ordinary character, as the next test shows.
  EXPECT_TRUE(shell::acl::LabelPattern::compile("game-*")->matches("game-*x"));
  EXPECT_FALSE(shell::acl::LabelPattern::compile("a?")->matches("a*"));
}

// A star may span nothing, so "game*" matches "game", but "a*a" needs two a's. "?" matches only a
// literal question mark.
TEST(Glob, LabelPatternsTakeOnlyTheStar) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases{
      {"main", "main", true},
      {"main", "main2", false},
      {"game*", "game", true},
      {"*", "", true},
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"*-view-*", "main-view-2", true},
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
  };
  for (const auto& [pattern, label, expected] : cases) {
    EXPECT_EQ(shell::acl::LabelPattern::compile(pattern)->matches(label), expected)
        << pattern << " ~ " << label;
  }
  // An empty pattern is refused when it is compiled, not turned into a pattern that matches only
  // the empty label.
  EXPECT_FALSE(shell::acl::LabelPattern::compile(""));
}

// to_string gives back the parsed text, pre-release and build parts included. Each refused input
// is quoted in its error. They are: fewer or more than three numbers, a leading zero, a
// non-numeric part, an empty pre-release, an empty build identifier and a leading minus.
TEST(SemVer, ParsesAndPrints) {
  auto v = shell::SemVer::parse("0.1.1").value();
  EXPECT_EQ(std::tie(v.major, v.minor, v.patch), std::make_tuple(0u, 1u, 1u));
  EXPECT_TRUE(v.pre.empty());
  EXPECT_EQ(v.to_string(), "0.1.1");
  EXPECT_EQ(shell::SemVer::parse("1.2.3-rc.1+build.5").value().to_string(), "1.2.3-rc.1+build.5");
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+a..b", "-1.2.3"}) {
    EXPECT_EQ(shell::SemVer::parse(bad).error(), std::string("invalid semantic version `") + bad + "`")
        << bad;
  }
}

// basename drops a trailing slash and, when one is given, a matching suffix. extname returns the
// last extension without its dot, or an empty text. join normalises, so "b/../c" leaves only "c".
TEST(PathOps, TextOperations) {
  namespace p = shell::path_ops;
  EXPECT_EQ(p::basename("/a/b/file.txt", std::nullopt), "file.txt");
  EXPECT_EQ(p::basename("/a/b/file.txt", ".txt"), "file");
  EXPECT_EQ(p::basename("/a/b/", std::nullopt), "b");
  EXPECT_EQ(p::dirname("/a/b/file.txt"), "/a/b");
  EXPECT_EQ(p::extname("/a/b/file.tar.gz"), "gz");
  EXPECT_EQ(p::extname("/a/b/file"), "");
  EXPECT_TRUE(p::is_absolute("/x"));
  EXPECT_FALSE(p::is_absolute("x/y"));
  const std::vector<std::string> parts{"a", "b/../c", "d"};
  EXPECT_EQ(p::join(parts), "a/c/d");
  // Normalising removes repeated slashes, "." segments, each ".." together with its parent, and a
  // trailing slash. "a/.." reduces to ".", not to an empty text.
  EXPECT_EQ(p::normalize("/a//b/./c/../"), "/a/b");
  EXPECT_EQ(p::normalize("a/.."), ".");
  // resolve turns relative parts into an absolute path.
  EXPECT_TRUE(p::is_absolute(p::resolve(parts)));
}

}  // namespace
