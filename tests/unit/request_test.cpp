// handle_request as a pure function of method, target and root folder.
#include <fstream>

#include <gtest/gtest.h>

#include "local_server/request.h"

namespace valdrune::local_server {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

const Headers cors{
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
    {"Access-Control-Allow-Headers", "*"},
    {"Access-Control-Expose-Headers", "Content-Length, Content-Type"},
};

Headers with_cors(Headers headers) {
  headers.insert(headers.end(), cors.begin(), cors.end());
  return headers;
}

class RequestHandling : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("valdrune-request-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "models");
    std::ofstream(root_ / "models" / "tree.glb", std::ios::binary) << "tree";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(RequestHandling, AFileComesWithItsHeadersInOrder) {
  Response r = handle_request("GET", "/models/tree.glb?v=3", root_);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "tree");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "model/gltf-binary"},
                                  {"Cache-Control", "public, max-age=3600"},
                                  {"Content-Length", "4"}}));
}

TEST_F(RequestHandling, AnErrorHasOnlyThePlainTextTypeAndTheCrossOriginHeaders) {
  Response r = handle_request("GET", "/missing.png", root_);
  EXPECT_EQ(r.status, 404u);
  EXPECT_EQ(r.body, "not found: missing.png");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "text/plain; charset=utf-8"}}));
}

TEST_F(RequestHandling, APreflightIsAnsweredWithoutLookingAtTheTarget) {
  Response r = handle_request("OPTIONS", "/../x", root_);
  EXPECT_EQ(r.status, 204u);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.headers, with_cors({{"Access-Control-Max-Age", "86400"}}));
}

TEST_F(RequestHandling, AFileThatOpensButCannotBeReadIsAReadError) {
  // Reading /proc/self/mem at offset 0 fails with EIO, even for root.
  fs::create_symlink("/proc/self/mem", root_ / "mem.bin");
  Response r = handle_request("GET", "/mem.bin", root_);
  EXPECT_EQ(r.status, 500u);
  EXPECT_EQ(r.body, "read error");
  EXPECT_EQ(r.headers, with_cors({{"Content-Type", "text/plain; charset=utf-8"}}));
}

TEST_F(RequestHandling, TheLastSegmentIsFoundWithoutRegardToCaseByTheUnicodeRules) {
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
    if (c.served == nullptr) {
      EXPECT_EQ(r.status, 404u) << c.target;
    } else {
      EXPECT_EQ(r.status, 200u) << c.target;
      EXPECT_EQ(r.body, c.served) << c.target;
    }
  }
}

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

TEST(ResponseBody, LargeBodiesKeepTheirBytes) {
  Body body = Body::with_capacity(5u << 20);
  ASSERT_GE(body.capacity(), 5u << 20);
  body.data()[0] = 'a';
  body.data()[(5u << 20) - 1] = 'z';
  body.set_size(5u << 20);
  EXPECT_EQ(body.view().front(), 'a');
  EXPECT_EQ(body.view().back(), 'z');
  Body text("abc");
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(Body(), "");
}

}  // namespace
}  // namespace valdrune::local_server
