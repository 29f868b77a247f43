// One file's download against replies that are not what they claim, and against links in the client folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "raw_reply_server.h"
#include "sync/download.h"
#include "sync/manifest_paths.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::read_bytes;
using testing::sha256_hex;
using testing::TempDir;
using testing::write_bytes;
using testing_support::RawReply;
using testing_support::RawReplyServer;
namespace fs = std::filesystem;

// What a folder holds: every entry below it, links as links, with a file's bytes or a link's target.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keys are paths relative to the folder. recursive_directory_iterator does not descend into
  // directory links by default, and is_symlink looks at the entry itself, so a link is recorded as
  // "-> target" and is never walked.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    auto name = fs::relative(e.path(), folder).string();
    if (e.is_symlink())
      out[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      out[name] = "/";
    else
      out[name] = read_bytes(e.path());
  }
  return out;
}

std::vector<std::string> partials_below(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().extension() == ".partial") out.push_back(e.path().string());
  return out;
}

const std::string content = "abcd";
// Every row downloads this 4-byte file, "abcd", and checks it against its SHA-256.
const ManifestFile file{"a.bin", content.size(), sha256_hex(content), "asset"};

std::string hash_mismatch(std::string_view body) {
  return "Hash mismatch f\u00fcr a.bin: erwartet " + std::string(file.sha256) + ", got " + sha256_hex(body);
}

class Download : public testing::SyncTest {};

TEST_F(Download, RawFileReplies) {
  // A single 200,000-byte header line, and 40,000 short header lines totalling 468,890 bytes. Both
  // are refused as request errors, so the head has a size bound even though each of its lines is
  // ordinary.
  const std::string huge_header = "X-Big: " + std::string(200'000, 'h') + "\r\n";
  std::string many_headers;
  for (int i = 0; i < 40'000; ++i) many_headers += "X-" + std::to_string(i) + ": v\r\n";
  // "abcd" as gzip makes, 24 bytes
  const std::string gzip_abcd(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\x4b\x4c\x4a\x4e\x01\x00\x11\xcd\x82\xed\x04\x00\x00\x00", 24);
  // The chunk size 10000 is hexadecimal, 65536, which matches the data that follows it.
  const std::string chunk_64k = "10000\r\n" + std::string(65536, 'x') + "\r\n";
  const std::string trailer_line = "T: " + std::string(1000, 't') + "\r\n";
  std::string long_trailers;
  // 400 trailer lines of 1,005 bytes each make 402,000 bytes of trailers, which must end in a body
  // error.
  for (int i = 0; i < 400; ++i) long_trailers += trailer_line;
  struct Case {
    std::string name;
    RawReply reply;
    std::string error;  // "" = the file is in place; {url} is the file request's URL, {origin} the server's
  } cases[] = {
      // libcurl ends the head at a line that begins with CR, and takes the rest as the body
      {"bare CR line", {"HTTP/1.1 200 OK\r\n\rX\r\nabcd"}, ""},
      {"bare CR line, byte by byte", {"HTTP/1.1 200 OK\r\n\rX\r\nabcd", 1}, ""},
      {"101 then bytes",
       {"HTTP/1.1 101 Switching Protocols\r\n\r\nabcd"},
       "a.bin: error sending request for url ({url})"},
      {"101 then bytes, byte by byte",
       {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nabcd", 1},
       "a.bin: error sending request for url ({url})"},
      {"101 without its end",
       {"HTTP/1.1 101 Switching Protocols\r\nabcd"},
       "a.bin: error sending request for url ({url})"},
      // libcurl follows no Location of white space only: the redirect is the reply and its body the file
      {"302 to vertical tab", {"HTTP/1.1 302 Found\r\nLocation: \v\r\nContent-Length: 4\r\n\r\nabcd"}, ""},
      {"302 to form feed", {"HTTP/1.1 302 Found\r\nLocation: \f\r\n\r\nwxyz"}, hash_mismatch("wxyz")},
      {"302 to form feed, trailers",
       {"HTTP/1.1 302 Found\r\nLocation: \f\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n\r\n"},
       hash_mismatch("")},
      {"302 to ftp",
       {"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/a.bin\r\nContent-Length: 0\r\n\r\n"},
       "a.bin: error following redirect for url (ftp://127.0.0.1/a.bin)"},
      {"302 to itself",
       {"HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n"},
       "a.bin: error following redirect for url ({origin}/again)"},
      {"head byte by byte", {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", 1}, ""},
      {"1xx chain, byte by byte",
       {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: "
        "</a>\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd",
        1},
       ""},
      {"trailers",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n2\r\ncd\r\n0\r\nT: 1\r\nU: "
        "2\r\n\r\n"},
       ""},
      {"404, its reason after trailers",
       {"HTTP/1.1 404 Gone Fishing\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: x y z\r\n\r\n"},
       "a.bin: HTTP status client error (404 Gone Fishing) for url ({url})"},
      {"HTTP/1.0 to the end", {"HTTP/1.0 200 OK\r\n\r\nabcd"}, ""},
      {"longer than the manifest",
       {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde"},
       "a.bin: request or response body error"},
      {"endless chunks",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0, chunk_64k},
       "a.bin: request or response body error"},
      // libcurl keeps trailers without a bound of its own
      {"trailers longer than a head may be",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n" + long_trailers + "\r\n"},
       "a.bin: request or response body error"},
      {"endless trailers",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n", 0, trailer_line},
       "a.bin: request or response body error"},
      {"endless trailers of a redirect not followed",
       {"HTTP/1.1 302 Found\r\nLocation: \f\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", 0, trailer_line},
       "a.bin: request or response body error"},
      // libcurl hands over a followed redirect's trailers before it sends the next request
      {"redirect with trailers, followed",
       {"HTTP/1.1 302 Found\r\nLocation: /next\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n\r\n", 0, "",
        "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nabcd"},
       "a.bin: HTTP status client error (404 Not Found) for url ({origin}/next)"},
      {"two lengths that disagree",
       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcd"},
       "a.bin: request or response body error"},
      {"negative length",
       {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabcd"},
       "a.bin: error sending request for url ({url})"},
      // nothing asked for a coding, so nothing is decoded: the body is the bytes sent
      {"gzip not asked for",
       {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 24\r\n\r\n" + gzip_abcd},
       "a.bin: request or response body error"},
      {"cut body",
       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab"},
       "a.bin: request or response body error"},
      {"cut chunk",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nab"},
       "a.bin: request or response body error"},
      {"shorter than the manifest",
       {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabcd"},
       hash_mismatch("ab")},
      {"head without its end",
       {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n"},
       "a.bin: error sending request for url ({url})"},
      {"header line ended by CR CR LF",
       {"HTTP/1.1 200 OK\r\nA: b\r\r\nabcd"},
       "a.bin: error sending request for url ({url})"},
      {"nothing", {""}, "a.bin: error sending request for url ({url})"},
      {"banner", {"SSH-2.0-OpenSSH_9.2\r\n"}, "a.bin: error sending request for url ({url})"},
      {"huge header",
       {"HTTP/1.1 200 OK\r\n" + huge_header + "\r\nabcd"},
       "a.bin: error sending request for url ({url})"},
      {"many headers",
       {"HTTP/1.1 200 OK\r\n" + many_headers + "\r\nabcd"},
       "a.bin: error sending request for url ({url})"},
  };
  // One server and one client serve every row; each row only swaps the reply the server sends
  // next.
  RawReplyServer server;
  auto client = build_http_client().value();
  // The file is requested as manifest_url plus "?file=a.bin", which is what the {url} mark expands
  // to.
  const std::string manifest_url = server.origin() + "/api.php";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs again for each row. "old!" is then placed at the target, so a failed row can show
    // that the old file survives and a successful row that it was replaced.
    SetUp();
    write_bytes(root / "a.bin", "old!");
    server.set_reply(c.reply);
    // The body is held to the manifest's size. A 5-byte body, endless chunks and endless trailers
    // all end in a body error. A complete but shorter body (Content-Length 2) reaches the hash
    // check instead.
    auto r = download_file(*client, manifest_url, root, file);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error();
      EXPECT_EQ(read_bytes(root / "a.bin"), content);
    } else {
      // Only the first occurrence of each mark is replaced; no expected text holds one twice.
      auto expected = c.error;
      for (auto [mark, value] : {std::pair<std::string, std::string>{"{url}", manifest_url + "?file=a.bin"},
                                 {"{origin}", server.origin()}})
        if (auto at = expected.find(mark); at != std::string::npos) expected.replace(at, mark.size(), value);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), expected);
      EXPECT_EQ(read_bytes(root / "a.bin"), "old!");
    }
    EXPECT_EQ(partials_below(root), std::vector<std::string>{});
  }
}

// A link at the temporary name or at the target is replaced, not written through. A folder link
// that resolves outside the root is refused, even one level up from the file. A folder link that
// resolves back inside, even by way of a link placed outside, is accepted, and the bytes land in
// the real folder.
TEST_F(Download, LinksNeverTakeAWriteOutside) {
  TempDir outside;
  // partial_file_name gives the temporary name, so a row can plant a link exactly where the
  // download will write first.
  const auto partial_name = partial_file_name(file);
  struct Case {
    std::string name;
    std::string manifest_path;
    std::function<void(const fs::path& root, const fs::path& outside)> prepare;
    std::string error;   // "" = written where it belongs
    std::string landed;  // where the bytes are, below the root
  } cases[] = {
      {"link at the temporary name", "a.bin",
       [&](auto& r, auto& o) { fs::create_symlink(o / "victim", r / partial_name); }, "", "a.bin"},
      {"dangling link at the temporary name", "a.bin",
       [&](auto& r, auto& o) { fs::create_symlink(o / "new", r / partial_name); }, "", "a.bin"},
      {"link at the target", "a.bin", [](auto& r, auto& o) { fs::create_symlink(o / "victim", r / "a.bin"); },
       "", "a.bin"},
      {"linked folder", "d/a.bin", [](auto& r, auto& o) { fs::create_directory_symlink(o, r / "d"); },
       "d/a.bin: path leaves the download folder", ""},
      {"folder below a linked folder", "d/new/a.bin",
       [](auto& r, auto& o) { fs::create_directory_symlink(o, r / "d"); },
       "d/new/a.bin: path leaves the download folder", ""},
      {"linked folder that stays inside", "in/a.bin",
       [](auto& r, auto&) {
         fs::create_directories(r / "real");
         fs::create_directory_symlink(r / "real", r / "in");
       },
       "", "real/a.bin"},
      {"linked folder leading out and back", "back/a.bin",
       [](auto& r, auto& o) {
         fs::create_directories(r / "real");
         fs::create_directory_symlink(r / "real", o / "turn");
         fs::create_directory_symlink(o / "turn", r / "back");
       },
       "", "real/a.bin"},
  };
  RawReplyServer server({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd"});
  auto client = build_http_client().value();
  const std::string manifest_url = server.origin() + "/api.php";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The outside folder is rebuilt for each row. "victim" holds "keep me" as the file that a
    // followed link would overwrite.
    fs::remove_all(outside.path());
    fs::create_directories(outside.path());
    write_bytes(outside.path() / "victim", "keep me");
    c.prepare(root, outside.path());
    // The snapshot is taken after prepare, so links a row plants outside, such as "turn", belong
    // to the baseline.
    auto before = snapshot(outside.path());
    ManifestFile job = file;
    job.path = c.manifest_path;
    auto r = download_file(*client, manifest_url, root, job);
    // The outside folder must be unchanged whether the row succeeds or fails.
    EXPECT_EQ(snapshot(outside.path()), before);
    EXPECT_EQ(partials_below(root), std::vector<std::string>{});
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      // The landed path must be a regular file: a link found at the target was replaced rather
      // than written through.
      EXPECT_FALSE(fs::is_symlink(root / c.landed));
      EXPECT_EQ(read_bytes(root / c.landed), content);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace valdrune::sync
