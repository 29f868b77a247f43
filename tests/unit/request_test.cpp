// handle_request as a pure function of method, target and root folder.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "local_server/request.h"

namespace valdrune::local_server {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The four cross-origin headers that every response checked here ends with, after its own headers.
const Headers cors{
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
    {"Access-Control-Allow-Headers", "*"},
    {"Access-Control-Expose-Headers", "Content-Length, Content-Type"},
};

// The list is taken by value so that a literal can be extended. The order matters, because
// EXPECT_EQ compares the vectors element by element.
Headers with_cors(Headers headers) {
  headers.insert(headers.end(), cors.begin(), cors.end());
  return headers;
}

// What the response sends: its text, or the served file's bytes from the open file.
std::string body_of(Response& r) {
  // A text body is returned as it is. Otherwise the FileBody is read through its open file.
  if (auto* text = std::get_if<std::string>(&r.body)) return *text;
  auto& file = std::get<FileBody>(r.body);
  // The buffer is sized from FileBody::size. A read error or a zero-byte read before it is full
  // yields "(cut at N bytes)", so a short file cannot compare equal to the expected bytes.
  std::string bytes(file.size, '\0');
  for (std::size_t done = 0; done < bytes.size();) {
    auto n = file.file.read_some(bytes.data() + done, bytes.size() - done);
    if (!n || *n == 0) return "(cut at " + std::to_string(done) + " bytes)";
    done += *n;
  }
  return bytes;
}

class RequestHandling : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, and remove_all clears whatever an earlier run with
    // the same id left behind.
    root_ = fs::temp_directory_path() / ("valdrune-request-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "models");
    // The four bytes "tree" are why the expected Content-Length is "4".
    std::ofstream(root_ / "models" / "tree.glb", std::ios::binary) << "tree";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(RequestHandling, AFileComesWithItsHeadersInOrder) {
  // The query "?v=3" is dropped before the path is looked up.
  Response r = handle_request("GET", "/models/tree.glb?v=3", root_);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(body_of(r), "tree");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "model/gltf-binary"},
                                  {"Cache-Control", "public, max-age=3600"},
                                  {"Content-Length", "4"}}));
}

TEST_F(RequestHandling, ALargeFileIsHandedOverOpenNotRead) {
  // The two sizes straddle the threshold. 65536 bytes come back as a string, while 65537 come back
  // as an open FileBody. The final 'y' shows that the whole file arrived and not just a prefix of
  // x's.
  for (std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
    std::string bytes(size, 'x');
    bytes.back() = 'y';
    std::ofstream(root_ / "models" / "large.glb", std::ios::binary) << bytes;
    Response r = handle_request("GET", "/models/large.glb", root_);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(std::holds_alternative<FileBody>(r.body), size > 65536) << size;
    EXPECT_TRUE(body_of(r) == bytes) << size;
    EXPECT_EQ(r.headers, with_cors({{"Content-Type", "model/gltf-binary"},
                                    {"Cache-Control", "public, max-age=3600"},
                                    {"Content-Length", std::to_string(size)}}));
  }
}

TEST_F(RequestHandling, AnErrorHasOnlyThePlainTextTypeAndTheCrossOriginHeaders) {
  Response r = handle_request("GET", "/missing.png", root_);
  EXPECT_EQ(r.status, 404u);
  // The message names the mapped path, without its leading slash.
  EXPECT_EQ(body_of(r), "not found: missing.png");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "text/plain; charset=utf-8"}}));
}

TEST_F(RequestHandling, APreflightIsAnsweredWithoutLookingAtTheTarget) {
  // A target that climbs above the root still gets 204 here, because OPTIONS never maps the
  // target.
  Response r = handle_request("OPTIONS", "/../x", root_);
  EXPECT_EQ(r.status, 204u);
  EXPECT_EQ(body_of(r), "");
  EXPECT_EQ(r.headers, with_cors({{"Access-Control-Max-Age", "86400"}}));
}

TEST(RequestHandlingOfProc, AFileThatOpensButCannotBeReadIsAReadError) {
  // Reading /proc/self/mem at offset 0 fails with EIO, even for root; the root is a link, which is fine.
  Response r = handle_request("GET", "/mem", "/proc/self");
  EXPECT_EQ(r.status, 500u);
  EXPECT_EQ(body_of(r), "read error");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "text/plain; charset=utf-8"}}));
}

TEST_F(RequestHandling, AFileThatCannotBeOpenedIsAReadError) {
  // With every descriptor the process may have in use, even root cannot open the file.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  std::vector<int> held;
  // /dev/null is opened until open fails. After the first descriptor the soft limit is lowered to
  // that descriptor plus 8, so only a handful of opens are needed. For example, a first fd of 3
  // gives a limit of 11, so descriptors 3 to 10 are held and the next open fails.
  for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
    held.push_back(fd);
    if (held.size() == 1) {  // the rest of the descriptors: a few only
      rlimit low = old;
      low.rlim_cur = static_cast<rlim_t>(fd + 8);
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    }
  }
  Response r = handle_request("GET", "/models/tree.glb", root_);
  // The descriptors are closed and the old limit restored before any check, so a failing
  // expectation does not leave the process short of descriptors.
  for (int fd : held) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(r.status, 500u);
  EXPECT_EQ(body_of(r), "read error");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "text/plain; charset=utf-8"}}));
}

TEST_F(RequestHandling, TheLastSegmentIsFoundWithoutRegardToCaseByTheUnicodeRules) {
  // Each file holds its own name as content, so the body shows which file a target reached.
  for (const char* name : {"Stone.PNG", "\xce\x9f\xce\x94\xce\x9f\xce\xa3.txt", "\xc4\xb0ZMIR.bin"})
    std::ofstream(root_ / "models" / name) << name;
  struct Case {
    const char* target;
    const char* served;  // nullptr: not found
  } cases[] = {
      {"/models/stone.png", "Stone.PNG"},
      {"/models/STONE.png", "Stone.PNG"},
      {"/models/TREE.GLB", "tree"},
      // a final capital sigma is a final small one
      {"/models/%CE%BF%CE%B4%CE%BF%CF%82.txt", "\xce\x9f\xce\x94\xce\x9f\xce\xa3.txt"},
      {"/models/%CE%BF%CE%B4%CE%BF%CF%83.txt", nullptr},
      // capital I with a dot is i and a combining dot; the dotless i is a letter of its own
      {"/models/i%CC%87zmir.bin", "\xc4\xb0ZMIR.bin"},
      {"/models/izmir.bin", nullptr},
      {"/models/%C4%B1zmir.bin", nullptr},
  };
  for (const auto& c : cases) {
    Response r = handle_request("GET", c.target, root_);
    // A null served value means no file may match, so only the 404 status is checked.
    if (c.served == nullptr) {
      EXPECT_EQ(r.status, 404u) << c.target;
    } else {
      EXPECT_EQ(r.status, 200u) << c.target;
      EXPECT_EQ(body_of(r), c.served) << c.target;
    }
  }
}

// The cases show how targets map. Leading slashes go, and the query is cut at the first '?' while
// an encoded %3F stays as '?'. Raw and %5C backslashes become '/'. Malformed or cut-off escapes
// and %FF stay literal, and '+' is not a space. In "/%41%4a%7e%25%2" the valid escapes give "AJ~%"
// and the cut-off "%2" is kept, which gives "AJ~%%2".
TEST(RequestMapping, TargetsMapToPathsBelowTheRoot) {
  struct Case {
    const char* target;
    const char* mapped;
  } cases[] = {
      {"/models/tree.glb?v=3", "models/tree.glb"},
      {"//models/tree.glb", "models/tree.glb"},
      {"///a?b?c", "a"},
      {"/%2e%2e/notes.txt", "../notes.txt"},
      {"/a/..%5Cnotes.txt", "a/../notes.txt"},
      {"/a\\b", "a/b"},
      {"/%2Fwindows/win.ini", "/windows/win.ini"},
      {"/sounds/a%ZZ.mp3", "sounds/a%ZZ.mp3"},
      {"/sounds/a%4", "sounds/a%4"},
      {"/sounds/a%", "sounds/a%"},
      {"/sounds/%FF.mp3", "sounds/%FF.mp3"},
      {"/sounds/%c3%a4%C3%84.mp3", "sounds/\xc3\xa4\xc3\x84.mp3"},
      {"/sounds/a+b.mp3", "sounds/a+b.mp3"},
      {"/sounds/a%20b.mp3", "sounds/a b.mp3"},
      {"/x%3Fy", "x?y"},
      {"/a%2fb%2F", "a/b/"},
      {"/%41%4a%7e%25%2", "AJ~%%2"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(map_request_target(c.target), c.mapped) << c.target;
}

// Only the part after the last dot counts, lowercased. "archive.tar.gz" looks at "gz". ".glb",
// whose dot is the first character, gets octet-stream, while ".hidden.css" gets text/css. A
// non-ASCII extension falls back to octet-stream.
TEST(ContentTypes, ComeFromTheLowerCasedExtensionOfTheServedName) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.js", "application/javascript"},
      {"a.MJS", "application/javascript"},
      {"a.css", "text/css"},
      {"a.json", "application/json"},
      {"a.png", "image/png"},
      {"a.JPG", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},
      {"a.webp", "image/webp"},
      {"a.svg", "image/svg+xml"},
      {"a.gif", "image/gif"},
      {"a.mp3", "audio/mpeg"},
      {"a.gltf", "model/gltf+json"},
      {"TREE.GLB", "model/gltf-binary"},
      {"a.fbx", "application/octet-stream"},
      {"README", "application/octet-stream"},
      {".glb", "application/octet-stream"},
      {"x.", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
      {".hidden.css", "text/css"},
      {"a.\xff", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace valdrune::local_server
