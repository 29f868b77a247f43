// The local asset server over real HTTP on loopback, serving the public cache folder of the test's data
// folder.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "local_server/server.h"
#include "loopback_http.h"
#include "store/settings_store.h"
#include "temp_folder.h"
#include "version.h"

// A stand-in for the system's bind() that the tests can make fail: the server library calls it through the
// dynamic linker, which finds this one first. Passes every call through unless asked otherwise.
namespace {
// Zero lets bind pass through; any other value makes each bind fail with that errno until it is
// set back to 0.
std::atomic<int> failing_bind_errno{0};
}
extern "C" int bind(int fd, const struct sockaddr* address, socklen_t length) {
  // The flag is read on every call, so a test can switch failure on just around one server start.
  if (int error = failing_bind_errno.load(); error != 0) {
    errno = error;
    return -1;
  }
  using Bind = int (*)(int, const struct sockaddr*, socklen_t);
  // RTLD_NEXT finds the next bind in the lookup order, the system's; the static keeps that lookup
  // to the first call that passes through.
  static Bind real = reinterpret_cast<Bind>(dlsym(RTLD_NEXT, "bind"));
  return real(fd, address, length);
}

namespace valdrune::local_server {
namespace {

namespace fs = std::filesystem;
using testing_support::http_request;
using testing_support::HttpReply;

void write(const fs::path& path, const std::string& bytes) {
  // Parent folders are created first, so a path in any new subfolder can be written in one call.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class LocalAssetServer : public testing::Test {
 protected:
  // One folder serves every test of the suite. It holds names that look like percent escapes, a
  // plus and a space, a file named only ".glb", an upper-case extension, a folder named like the
  // lower-cased file, and a FIFO, which the cases expect to be answered 404.
  static void SetUpTestSuite() {
    served_ = std::make_unique<TempFolder>();
    const fs::path& root = served_->path();
    write(root / "models" / "tree.glb", "glb bytes");
    write(root / "notes.txt", "notes");
    write(root / "sounds" / "a%ZZ.mp3", "percent ZZ");
    write(root / "sounds" / "%FF.mp3", "percent FF");
    write(root / "sounds" / "a+b.mp3", "plus");
    write(root / "sounds" / "a b.mp3", "space");
    write(root / "empty.json", "");
    write(root / "docs" / "README", "readme");
    write(root / "docs" / ".glb", "dot glb");
    write(root / "textures" / "Stone.PNG", "stone");
    fs::create_directories(root / "textures" / "stone.png.d");
    ::mkfifo((root / "pipe").c_str(), 0644);
  }

  // Drops the folder once every test of the suite has run.
  static void TearDownTestSuite() { served_.reset(); }

  // The root the suite's servers serve.
  static const fs::path& root() { return served_->path(); }

  // Each test starts its own server on the shared root, and a start failure stops that test.
  void SetUp() override {
    auto started = start_local_server(root());
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
  }

  HttpReply get(const std::string& target, const std::string& method = "GET") {
    return http_request(server_.port, method, target);
  }

  LocalServer server_;
  static inline std::unique_ptr<TempFolder> served_;
};

// The four CORS headers every reply carries, in the order they are sent.
const std::vector<std::string> cors_names{"Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                                          "Access-Control-Allow-Headers", "Access-Control-Expose-Headers"};

// Builds an expected header order: first, then the four CORS names, then last. For example,
// names({"Date"}, {"Content-Length"}) gives Date, the four CORS names and Content-Length.
std::vector<std::string> names(std::vector<std::string> first, const std::vector<std::string>& last = {}) {
  first.insert(first.end(), cors_names.begin(), cors_names.end());
  first.insert(first.end(), last.begin(), last.end());
  return first;
}

// The cases show the rules. A query and extra leading slashes are ignored. A file name matches
// regardless of case, but a folder name must match exactly. Any "..", even inside a name or
// encoded, an encoded slash or a drive letter gives 403. Invalid escapes like %ZZ stay as written,
// + stays a plus and %20 becomes a space. The root, folders and the FIFO give 404. POST, PUT and
// DELETE get the GET reply.
TEST_F(LocalAssetServer, RequestTargetsGiveTheirStatusBodyAndType) {
  struct Case {
    const char* method;
    const char* target;
    long status;
    const char* body;
    const char* content_type;
  } cases[] = {
      {"GET", "/models/tree.glb?v=3", 200, "glb bytes", "model/gltf-binary"},
      {"GET", "//models/tree.glb", 200, "glb bytes", "model/gltf-binary"},
      {"GET", "/Models/tree.glb", 404, "not found: Models/tree.glb", "text/plain; charset=utf-8"},
      {"GET", "/models/TREE.glb", 200, "glb bytes", "model/gltf-binary"},
      {"GET", "/textures/stone.png", 200, "stone", "image/png"},
      {"GET", "/%2e%2e/notes.txt", 403, "forbidden", "text/plain; charset=utf-8"},
      {"GET", "/a/..%5Cnotes.txt", 403, "forbidden", "text/plain; charset=utf-8"},
      {"GET", "/../notes.txt", 403, "forbidden", "text/plain; charset=utf-8"},
      {"GET", "/%2Fwindows/win.ini", 403, "forbidden", "text/plain; charset=utf-8"},
      {"GET", "/C:/file.txt", 403, "forbidden", "text/plain; charset=utf-8"},
      {"GET", "/sounds/a..b.mp3", 403, "forbidden", "text/plain; charset=utf-8"},
      {"GET", "/sounds/a%ZZ.mp3", 200, "percent ZZ", "audio/mpeg"},
      {"GET", "/sounds/%FF.mp3", 200, "percent FF", "audio/mpeg"},
      {"GET", "/sounds/a+b.mp3", 200, "plus", "audio/mpeg"},
      {"GET", "/sounds/a%20b.mp3", 200, "space", "audio/mpeg"},
      {"GET", "/", 404, "not found: ", "text/plain; charset=utf-8"},
      {"GET", "///", 404, "not found: ", "text/plain; charset=utf-8"},
      {"GET", "/models", 404, "not found: models", "text/plain; charset=utf-8"},
      {"GET", "/models/", 404, "not found: models/", "text/plain; charset=utf-8"},
      {"GET", "/pipe", 404, "not found: pipe", "text/plain; charset=utf-8"},
      {"GET", "/notes.txt%00.png", 404, std::string_view("not found: notes.txt\0.png", 25).data(),
       "text/plain; charset=utf-8"},
      {"GET", "/empty.json", 200, "", "application/json"},
      {"GET", "/docs/README", 200, "readme", "application/octet-stream"},
      {"GET", "/docs/.glb", 200, "dot glb", "application/octet-stream"},
      {"POST", "/notes.txt", 200, "notes", "application/octet-stream"},
      {"PUT", "/notes.txt", 200, "notes", "application/octet-stream"},
      {"DELETE", "/notes.txt", 200, "notes", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    HttpReply reply = get(c.target, c.method);
    ASSERT_EQ(reply.error, "");
    EXPECT_EQ(reply.status, c.status);
    // This body contains a NUL, which the const char* case field would cut short, so it is
    // compared as a 25-byte string.
    if (std::string_view(c.target) == "/notes.txt%00.png") {
      EXPECT_EQ(reply.body, std::string("not found: notes.txt\0.png", 25));
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
    EXPECT_EQ(reply.header("Content-Type"), c.content_type);
    // Cache-Control is sent only with a file, never with an error.
    EXPECT_EQ(reply.header("Cache-Control"), c.status == 200 ? "public, max-age=3600" : "");
    // Content-Length must match the bytes actually received.
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
    EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, HEAD, OPTIONS");
    EXPECT_EQ(reply.header("Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(reply.header("Access-Control-Expose-Headers"), "Content-Length, Content-Type");
  }
}

TEST_F(LocalAssetServer, AFileGoesOutWithTheHeadersInOrder) {
  HttpReply reply = get("/models/tree.glb");
  EXPECT_EQ(reply.status, 200);
  // The library's Date first and its framing last; ours between, in the order the handler gives them.
  EXPECT_EQ(reply.header_names(),
            names({"Date", "Server", "Content-Type", "Cache-Control"}, {"Content-Length"}));
  // Server is the product name and version joined by a slash.
  EXPECT_EQ(reply.header("Server"), std::string(product_name) + "/" + std::string(product_version));
  EXPECT_EQ(reply.header("Server"), "Valdrune/0.1.1");
}

TEST_F(LocalAssetServer, FilesOfEverySizeGoOutWholeWithTheSameHeaders) {
  // Small files go out from memory, larger ones from the open file: the same reply either way.
  for (std::size_t size :
       {std::size_t{65535}, std::size_t{65536}, std::size_t{65537}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // (i * 7919) >> 5 gives bytes that vary along the file, so a shifted or repeated block would
    // not compare equal.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
    write(root() / "sized" / "file.json", bytes);
    HttpReply reply = get("/sized/file.json");
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_TRUE(reply.body == bytes);
    EXPECT_EQ(reply.header_names(),
              names({"Date", "Server", "Content-Type", "Cache-Control"}, {"Content-Length"}));
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(reply.header("Content-Length"), std::to_string(size));
    HttpReply head = get("/sized/file.json", "HEAD");
    EXPECT_EQ(head.status, 200) << head.error;
    EXPECT_EQ(head.body, "");
    // HEAD must send as many headers as GET, Content-Length included, even though the body is
    // empty.
    EXPECT_EQ(head.headers.size(), reply.headers.size());
    EXPECT_EQ(head.header("Content-Length"), std::to_string(size));
  }
  // Removed so the shared root is back as it was for the other tests.
  fs::remove_all(root() / "sized");
}

TEST_F(LocalAssetServer, AnErrorGoesOutWithTheHeadersInOrder) {
  HttpReply reply = get("/nothing/here.js");
  EXPECT_EQ(reply.status, 404);
  // An error reply has no Cache-Control, so the header list is one shorter than a file's.
  EXPECT_EQ(reply.header_names(), names({"Date", "Server", "Content-Type"}, {"Content-Length"}));
}

TEST_F(LocalAssetServer, APreflightGetsItsHeadersForAnyTarget) {
  // The preflight answers 204 even for a target that GET refuses with 403; the target is never
  // looked up.
  HttpReply reply = get("/../x", "OPTIONS");
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.header_names(), names({"Date", "Server", "Access-Control-Max-Age"}));
  // 86400 seconds is one day.
  EXPECT_EQ(reply.header("Access-Control-Max-Age"), "86400");
}

TEST_F(LocalAssetServer, HeadSendsTheHeadersOfGetWithoutTheBody) {
  HttpReply with_body = get("/models/tree.glb");
  HttpReply head = get("/models/tree.glb", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.header_names(), with_body.header_names());
  EXPECT_EQ(head.header("Content-Length"), "9");
  EXPECT_EQ(head.header("Content-Type"), "model/gltf-binary");
}

TEST_F(LocalAssetServer, AnUnreadableFileIsAReadError) {
  // Root ignores permission bits, so the file would be read and no error could be shown.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::path secret = root() / "secret.bin";
  write(secret, "secret");
  fs::permissions(secret, fs::perms::none);
  HttpReply reply = get("/secret.bin");
  // Removed right after the request so the shared root holds no unreadable file for the other
  // tests.
  fs::remove(secret);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "read error");
}

TEST_F(LocalAssetServer, ListensOnTheLoopbackAddressOnly) {
  // A socket that cannot be created counts as refused as well.
  auto refused = [&](const sockaddr* address, socklen_t length) {
    int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    int rc = ::connect(fd, address, length);
    ::close(fd);
    return rc != 0;
  };
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(server_.port);
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_FALSE(refused(reinterpret_cast<sockaddr*>(&v4), sizeof v4));
  ::inet_pton(AF_INET, "127.0.0.2", &v4.sin_addr);
  EXPECT_TRUE(refused(reinterpret_cast<sockaddr*>(&v4), sizeof v4)) << "127.0.0.2";
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(server_.port);
  v6.sin6_addr = in6addr_loopback;
  EXPECT_TRUE(refused(reinterpret_cast<sockaddr*>(&v6), sizeof v6)) << "::1";
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  for (ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    if (i->ifa_addr->sa_family == AF_INET) {
      sockaddr_in a = *reinterpret_cast<sockaddr_in*>(i->ifa_addr);
      // The single address the server does take is skipped; every other interface address must
      // refuse.
      if (a.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) continue;
      a.sin_port = htons(server_.port);
      EXPECT_TRUE(refused(reinterpret_cast<sockaddr*>(&a), sizeof a)) << i->ifa_name;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      sockaddr_in6 a = *reinterpret_cast<sockaddr_in6*>(i->ifa_addr);
      a.sin6_port = htons(server_.port);
      EXPECT_TRUE(refused(reinterpret_cast<sockaddr*>(&a), sizeof a)) << i->ifa_name;
    }
  }
  ::freeifaddrs(interfaces);
}

// A path is served only when its link target lies below the root with every link followed. Links
// out of the root, relative or absolute, give 404 rather than 403. Links that end inside the root
// are followed, even through a chain or a detour out and back. Dangling and self-looping links
// give 404.
TEST(LocalAssetServerLinks, OnlyWhatLiesBelowTheRootWithLinksFollowedIsServed) {
  TempFolder t;
  write(t / "outside" / "secret.txt", "secret");
  write(t / "outside" / "folder" / "inner.txt", "inner");
  write(t / "public" / "inside.txt", "inside");
  write(t / "public" / "models" / "tree.glb", "tree");
  const fs::path public_folder = t / "public";
  for (const auto& [link, target] : std::vector<std::pair<std::string, fs::path>>{
           {"to-secret.txt", "../outside/secret.txt"},
           {"absolute-secret.txt", t / "outside" / "secret.txt"},
           {"linked-folder", "../outside/folder"},
           {"Case-Out.TXT", "../outside/secret.txt"},
           {"alias.txt", "inside.txt"},
           {"absolute-alias.txt", public_folder / "inside.txt"},
           {"chain.txt", "alias.txt"},
           {"out-and-back.txt", "../public/inside.txt"},
           {"linked-models", "models"},
           {"dangling.txt", "nothing.txt"},
           {"loop.txt", "loop.txt"},
       })
    fs::create_symlink(target, public_folder / link);
  // The same root reached through a link of its own: what it leads to is the root that counts.
  fs::create_directory_symlink("public", t / "root-link");

  struct Case {
    const char* target;
    long status;
    const char* body;
    const char* content_type;
  } cases[] = {
      {"/to-secret.txt", 404, "not found: to-secret.txt", "text/plain; charset=utf-8"},
      {"/absolute-secret.txt", 404, "not found: absolute-secret.txt", "text/plain; charset=utf-8"},
      {"/linked-folder/inner.txt", 404, "not found: linked-folder/inner.txt", "text/plain; charset=utf-8"},
      {"/case-out.txt", 404, "not found: case-out.txt", "text/plain; charset=utf-8"},
      {"/alias.txt", 200, "inside", "application/octet-stream"},
      {"/absolute-alias.txt", 200, "inside", "application/octet-stream"},
      {"/chain.txt", 200, "inside", "application/octet-stream"},
      {"/out-and-back.txt", 200, "inside", "application/octet-stream"},
      {"/linked-models/TREE.glb", 200, "tree", "model/gltf-binary"},
      {"/inside.txt", 200, "inside", "application/octet-stream"},
      {"/dangling.txt", 404, "not found: dangling.txt", "text/plain; charset=utf-8"},
      {"/loop.txt", 404, "not found: loop.txt", "text/plain; charset=utf-8"},
  };
  // The same cases run against the root folder and against a link to it, so resolving the root
  // itself counts too.
  for (const fs::path& root : {public_folder, t / "root-link"}) {
    auto started = start_local_server(root);
    ASSERT_TRUE(started) << started.error();
    for (const auto& c : cases) {
      SCOPED_TRACE(root.filename().string() + " " + c.target);
      HttpReply reply = http_request(started->port, "GET", c.target);
      ASSERT_EQ(reply.error, "");
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.body, c.body);
      EXPECT_EQ(reply.header("Content-Type"), c.content_type);
      EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), "*");
    }
  }
}

TEST(LocalServerLoop, HandlesOneRequestAtATimeOnOneThread) {
  std::atomic<int> active{0};
  std::atomic<int> most_active{0};
  std::mutex threads_mutex;
  std::set<std::thread::id> threads;
  auto handler = [&](std::string_view method, std::string_view target, const fs::path& root) {
    int now = ++active;
    int seen = most_active.load();
    // Raises most_active to now unless another thread already raised it higher; on failure seen is
    // reloaded and the loop tries again.
    while (now > seen && !most_active.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard lock(threads_mutex);
      threads.insert(std::this_thread::get_id());
    }
    // Forty milliseconds per request is long enough that any overlap between requests would show
    // in most_active.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    --active;
    return handle_request(method, target, root);
  };
  TempFolder t;
  auto started = start_server(t.path(), handler);
  ASSERT_TRUE(started) << started.error();
  const int clients = 6;
  std::vector<HttpReply> replies(clients);
  auto begin = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < clients; ++i) {
      workers.emplace_back([&, i] { replies[i] = http_request(started->port, "GET", "/nothing"); });
    }
  }
  auto elapsed = std::chrono::steady_clock::now() - begin;
  for (const auto& reply : replies) EXPECT_EQ(reply.status, 404) << reply.error;
  EXPECT_EQ(most_active.load(), 1);
  EXPECT_EQ(threads.size(), 1u);
  // Six requests handled one after another take at least 6 × 40 = 240 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(40 * clients));
}

TEST(LocalServerLoop, AResponseStillBeingSentDoesNotStallOtherConnections) {
  // 48 MiB, far larger than the socket buffers, so the response cannot be sent at once.
  const std::size_t large_size = std::size_t{48} << 20;
  TempFolder t;
  write(t / "big" / "large.bin", std::string(large_size, 'x'));
  write(t / "big" / "small.txt", "small");
  auto started = start_local_server(t.path());
  ASSERT_TRUE(started) << started.error();

  // A client that asks for the large file and reads nothing more until the other reply is in: its response
  // fills the socket buffers (far smaller than the file) and cannot be complete before then. (The server
  // gives up a connection that takes nothing for some seconds; the other request is answered long before.)
  int slow = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A 120-second receive timeout keeps the slow client's own reads from giving up while the other
  // request runs.
  timeval wide{.tv_sec = 120, .tv_usec = 0};
  ::setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wide, sizeof wide);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(started->port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string request = "GET /big/large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(slow, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string received(64, '\0');
  // Only the first bytes are read, to know the response has begun before the other request is
  // sent.
  ssize_t first = ::recv(slow, received.data(), received.size(), 0);
  ASSERT_GT(first, 0);  // its response has begun
  received.resize(static_cast<std::size_t>(first));

  HttpReply other = http_request(started->port, "GET", "/big/small.txt", 120000);
  EXPECT_EQ(other.status, 200) << other.error;
  EXPECT_EQ(other.body, "small");

  // A server that sends one response at a time could have answered only by giving up the large one: it must
  // still arrive whole.
  auto head_end = [&] { return received.find("\r\n\r\n"); };
  std::string block(1 << 16, '\0');
  // Reads until the head has ended and at least large_size body bytes follow it; a closed
  // connection or timeout (n <= 0) ends the loop early, and the checks below then fail.
  while (head_end() == std::string::npos || received.size() - head_end() - 4 < large_size) {
    ssize_t n = ::recv(slow, block.data(), block.size(), 0);
    if (n <= 0) break;
    received.append(block.data(), static_cast<std::size_t>(n));
  }
  ::close(slow);
  ASSERT_NE(head_end(), std::string::npos) << "no response head: " << received;
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, head_end());
  std::string_view body = std::string_view(received).substr(head_end() + 4);
  EXPECT_EQ(body.size(), large_size) << "the large response was cut";
  EXPECT_EQ(body.find_first_not_of('x'), std::string_view::npos);
}

TEST(LocalServerLoop, RecoversFromConnectionsThatStopHalfWayThroughARequest) {
  TempFolder t;
  auto started = start_local_server(t.path());
  ASSERT_TRUE(started) << started.error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(started->port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // More than the library keeps at once: each sends the first byte of a request head and goes away.
  int sent = 0;
  for (int i = 0; i < 1030; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Stopping early keeps the test going with what was sent.
    if (fd < 0) break;  // the server holds every descriptor this process may have
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, "G", 1, 0) == 1)
      ++sent;
    ::close(fd);
  }
  // Most connections must have delivered their byte for the test to show anything.
  EXPECT_GT(sent, 900);
  HttpReply reply;
  // Retries for up to 40 seconds, each try with a 2000 timeout and a 250 ms pause, since the
  // server may still be clearing the abandoned connections.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  do {
    reply = http_request(started->port, "GET", "/", 2000);
    // A 404 for "/" means the server is answering requests again.
    if (reply.status == 404) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(reply.status, 404) << reply.error;
  EXPECT_EQ(reply.body, "not found: ");
}

TEST(LocalServerStart, ABindFailureGivesTheSystemsTextAndStartsNothing) {
  TempFolder home;
  AppState state(DataFolders::below(home.path()), ClientSettings{});
  // Set just around the start and cleared right after, so later binds in the test pass through.
  failing_bind_errno = EADDRNOTAVAIL;
  auto failed = start_local_server(public_cache_dir(state.folders));
  failing_bind_errno = 0;
  ASSERT_FALSE(failed);
  // The library's wording around the system's: "Failed to bind to port 0: Cannot assign requested address".
  EXPECT_NE(failed.error().find("Cannot assign requested address"), std::string::npos) << failed.error();

  failing_bind_errno = EADDRNOTAVAIL;
  auto first = ensure_local_server(state);
  failing_bind_errno = 0;
  ASSERT_FALSE(first);
  // ensure_local_server passes the start error on unchanged.
  EXPECT_EQ(first.error(), failed.error());
  // A failed start leaves no server in the state, so the next call starts one.
  EXPECT_FALSE(state.server.lock()->has_value());
  auto second = ensure_local_server(state);
  ASSERT_TRUE(second) << second.error();
  // The port returned is the one being served, here an empty public cache.
  EXPECT_EQ(http_request(*second, "GET", "/").body, "not found: ");
}

// The server that the commands and the game window start serves the public cache of the state's data folders.
TEST(LocalServerStart, TheStatesServerServesThePublicCacheOfItsFolders) {
  TempFolder home;
  AppState state(DataFolders::below(home.path()), ClientSettings{});
  // The file goes into the state's public cache folder, which ensure_local_server serves as its
  // root.
  write(state.folders.public_cache / "models" / "tree.glb", "glb bytes");
  auto port = ensure_local_server(state);
  ASSERT_TRUE(port) << port.error();
  EXPECT_EQ(http_request(*port, "GET", "/models/tree.glb").body, "glb bytes");
}

}  // namespace
}  // namespace valdrune::local_server
