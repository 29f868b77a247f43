/*
 * Checks the sync HTTP client from the outside: how request URLs are built from a manifest URL,
 * how status codes become texts, and which single error text each kind of failure yields. Live
 * fetches run against FakeServer, a Python subprocess whose command-line options inject faults.
 * RawReplyServer and a bare socket are used where the exact bytes on the wire matter.
 * fetch_version and fetch_manifest return expected-like results, so each case asserts either the
 * parsed value or the exact error string, with the request URL spliced in where it appears.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "raw_reply_server.h"
#include "sync/http_client.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::FakeServer;
using testing::TempDir;
using testing_support::RawReply;
using testing_support::RawReplyServer;

TEST(SyncHttp, RequestUrls) {
  struct Case {
    std::string manifest_url, version, manifest;
  } cases[] = {
      {"https://h/api.php", "https://h/api.php?action=version", "https://h/api.php?action=manifest"},
      {"https://h/api.php??", "https://h/api.php?action=version", "https://h/api.php?action=manifest"},
      {"https://h/api.php ", "https://h/api.php ?action=version", "https://h/api.php ?action=manifest"},
      {"https://h/api/", "https://h/api/?action=version", "https://h/api/?action=manifest"},
      {"https://h/api.php?x=1", "https://h/api.php?x=1?action=version",
       "https://h/api.php?x=1?action=manifest"},
      {"https://h/api.php?x=1?", "https://h/api.php?x=1?action=version",
       "https://h/api.php?x=1?action=manifest"},
      {"", "?action=version", "?action=manifest"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_request_url(c.manifest_url), c.version);
    EXPECT_EQ(manifest_request_url(c.manifest_url), c.manifest);
  }
  EXPECT_EQ(request_base("a?b??"), "a?b");
  // The file path is encoded as a whole, so '/' becomes %2F, the space %20, and the ä its two
  // UTF-8 bytes %C3%A4.
  EXPECT_EQ(file_request_url("https://h/api.php?", "models/tr ä.glb"),
            "https://h/api.php?file=models%2Ftr%20%C3%A4.glb");
  // Reserved and delimiter characters are all escaped, including '%' itself, which becomes %25.
  EXPECT_EQ(percent_encode("AZaz09-._~/\\ +%?#&="), "AZaz09-._~%2F%5C%20%2B%25%3F%23%26%3D");
  EXPECT_EQ(percent_encode(""), "");
  // Sweeps every byte value through the middle of a three-byte text. Only ASCII letters, digits
  // and - . _ ~ survive. Every other byte, NUL and bytes above 127 included, becomes '%' plus two
  // upper-case hex digits.
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<char>(b);
    bool kept = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    std::string text{'a', c, 'z'};
    EXPECT_EQ(percent_encode(text), kept ? text : fmt::format("a%{:02X}z", b)) << b;
  }
}

// status_text joins the code with its reason phrase and falls back to "<unknown status code>" when
// reason_phrase has none, as 599 shows.
TEST(SyncHttp, StatusTexts) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  EXPECT_EQ(status_text(301), "301 Moved Permanently");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(200), "200 OK");
  // The registry's phrases only: codes that others name are unknown here.
  for (long unknown : {99, 306, 418, 449, 450, 509, 600, 0, -1})
    EXPECT_EQ(reason_phrase(unknown), "") << unknown;
  // Phrases use the IANA registry wording, for example "Content Too Large" for 413.
  EXPECT_EQ(reason_phrase(413), "Content Too Large");
  EXPECT_EQ(reason_phrase(422), "Unprocessable Content");
  EXPECT_EQ(reason_phrase(100), "Continue");
  EXPECT_EQ(reason_phrase(511), "Network Authentication Required");
  // Only 4xx and 5xx produce a text, labelled client or server error. 399 and 600 return an empty
  // string, which stands for no error.
  EXPECT_EQ(status_error_text(404, "u"), "HTTP status client error (404 Not Found) for url (u)");
  EXPECT_EQ(status_error_text(500, "u"), "HTTP status server error (500 Internal Server Error) for url (u)");
  EXPECT_EQ(status_error_text(399, "u"), "");
  EXPECT_EQ(status_error_text(600, "u"), "");
}

// URLs that do not parse, use a scheme other than http(s), or lack a host all fail before any
// connection with the same fixed text.
TEST(SyncHttp, BuilderErrors) {
  for (const char* url : {"not a url", "", "ftp://127.0.0.1/x", "http://"}) {
    auto r = fetch_version(url);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "builder error") << url;
  }
}

TEST(SyncHttp, ConnectionRefused) {
  // A port that was just free: nothing listens there.
  int port;
  {
    TempDir dir;
    FakeServer s(dir.path());
    // The port is copied out before the block ends; the server is destroyed there, so the port was
    // bound moments ago and now refuses connections.
    port = s.port();
  }
  auto url = "http://127.0.0.1:" + std::to_string(port) + "/api.php";
  auto r = fetch_version(url);
  ASSERT_FALSE(r);
  // The failure text carries the full request URL, action query included.
  EXPECT_EQ(r.error(), "error sending request for url (" + url + "?action=version)");
  // The URL in the text is the one the client holds, in its normal form.
  auto odd = fetch_manifest("HTTP://LocalHost:" + std::to_string(port) + "\\api.php");
  ASSERT_FALSE(odd);
  // The scheme and host are lower-cased and the backslash has become '/' in the reported URL.
  EXPECT_EQ(odd.error(), "error sending request for url (http://localhost:" + std::to_string(port) +
                             "/api.php?action=manifest)");
}

// One fault scenario: the options for the fake server and the exact error expected from each
// fetch. A "{url}" in an error is replaced by that request's URL.
struct Fault {
  std::vector<std::string> options;
  std::string version_error;   // "" = success
  std::string manifest_error;  // "" = success
};

// Every fault starts a fresh server over one folder holding a.txt, so a successful manifest lists
// exactly that file. Non-2xx statuses are reported as "Version HTTP"/"Manifest HTTP" plus
// status_text; the 404 case sends the reason "Nope", yet the text shows "Not Found". Ten redirects
// are followed, and 304 used as a redirect code still ends in success.
TEST(SyncHttp, RepliesAndFaults) {
  TempDir dir;
  testing::write_bytes(dir.path() / "a.txt", "abc");
  const Fault faults[] = {
      {{}, "", ""},
      {{"--version-status", "404", "--reason", "Nope"}, "Version HTTP 404 Not Found", ""},
      {{"--version-status", "599"}, "Version HTTP 599 <unknown status code>", ""},
      {{"--version-status", "301"}, "Version HTTP 301 Moved Permanently", ""},
      {{"--version-status", "503"}, "Version HTTP 503 Service Unavailable", ""},
      {{"--manifest-status", "500"}, "", "Manifest HTTP 500 Internal Server Error"},
      {{"--version-ok-false"}, "Version ok=false", ""},
      {{"--empty-version"}, "Version ok=false", ""},
      {{"--manifest-ok-false"}, "", "Manifest ok=false"},
      {{"--empty-body", "version"}, "error decoding response body", ""},
      {{"--empty-body", "manifest"}, "", "error decoding response body"},
      {{"--invalid-json", "version", "--invalid-json", "manifest"},
       "error decoding response body",
       "error decoding response body"},
      {{"--redirects", "10"}, "", ""},
      {{"--redirects", "2", "--redirect-code", "304"}, "", ""},
      {{"--banner"}, "error sending request for url ({url})", "error sending request for url ({url})"},
  };
  // "{url}" stands for the request's URL.
  auto expected = [](std::string text, const std::string& url) {
    // Replaces only the first "{url}"; 5 is the marker's length.
    if (auto at = text.find("{url}"); at != std::string::npos) text.replace(at, 5, url);
    return text;
  };
  for (const auto& f : faults) {
    FakeServer server(dir.path(), f.options);
    auto v = fetch_version(server.manifest_url());
    if (f.version_error.empty()) {
      EXPECT_TRUE(v) << f.options.size() << ": " << v.error();
    } else {
      ASSERT_FALSE(v) << f.version_error;
      // The expectation is built with version_request_url, so it follows the URL rules checked in
      // RequestUrls.
      EXPECT_EQ(v.error(), expected(f.version_error, version_request_url(server.manifest_url())));
    }
    auto m = fetch_manifest(server.manifest_url());
    if (f.manifest_error.empty()) {
      ASSERT_TRUE(m) << m.error();
      ASSERT_EQ(m->files.size(), 1u);
      EXPECT_EQ(m->files[0].path, "a.txt");
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error(), expected(f.manifest_error, manifest_request_url(server.manifest_url())));
    }
  }
}

// Version replies that are huge, endless or framed oddly: each request ends by itself, with its one text.
TEST(SyncHttp, RawVersionReplies) {
  // The 4096-byte JSON body limit is what ends the oversized and endless replies. The 60-second
  // timeout lies far beyond the test's run time, so the clock is not what stops these cases.
  const HttpOptions options{.timeout = std::chrono::seconds(60), .json_body_limit = 4096};
  const std::string good = R"({"ok":true,"version":"1.0","file_count":1})";
  const std::string good_reply =
      fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", good.size(), good);
  // Valid JSON of over 5000 bytes, so only the size limit can reject it.
  const std::string long_version = R"({"ok":true,"version":")" + std::string(5000, 'v') + R"("})";
  const std::string chunk_64k = "10000\r\n" + std::string(65536, ' ') + "\r\n";
  struct Case {
    std::string name;
    RawReply reply;
    std::string error;  // "" = version 1.0
  } cases[] = {
      {"good", {good_reply}, ""},
      {"valid, but longer than the limit",
       {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}", long_version.size(), long_version)},
       "error decoding response body"},
      {"endless chunks",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", 0, chunk_64k},
       "error decoding response body"},
      {"endless, until the close",
       {"HTTP/1.1 200 OK\r\n\r\n", 0, std::string(65536, '[')},
       "error decoding response body"},
      {"endless trailers",
       {fmt::format("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n{:x}\r\n{}\r\n0\r\n", good.size(),
                    good),
        0, "T: " + std::string(1000, 't') + "\r\n"},
       "request or response body error"},
      {"redirect with trailers, followed",
       {"HTTP/1.1 302 Found\r\nLocation: /next\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: 1\r\n\r\n", 0, "",
        good_reply},
       ""},
  };
  // One raw server serves all cases; set_reply swaps the reply before each fetch.
  RawReplyServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.set_reply(c.reply);
    auto v = fetch_version(server.origin() + "/api.php", options);
    if (c.error.empty()) {
      ASSERT_TRUE(v) << v.error();
      EXPECT_EQ(v->version, "1.0");
    } else {
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error(), c.error);
    }
  }
}

// An empty version string is accepted in the manifest but refused by the version check.
TEST(SyncHttp, EmptyManifestVersionIsAccepted) {
  TempDir dir;
  FakeServer server(dir.path(), {"--version", ""});
  auto m = fetch_manifest(server.manifest_url());
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "");
  EXPECT_FALSE(fetch_version(server.manifest_url()));
}

// Eleven hops exceed the limit that ten stayed within in RepliesAndFaults. The error names the URL
// of a hop, so only its start, up to "?hop=", is compared.
TEST(SyncHttp, TooManyRedirects) {
  TempDir dir;
  FakeServer server(dir.path(), {"--redirects", "11"});
  auto v = fetch_version(server.manifest_url());
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().rfind("error following redirect for url (" + server.manifest_url() + "?hop=", 0), 0u)
      << v.error();
}

// The server stalls for 20 seconds against a one-second client timeout. A timeout reports the same
// text as a refused connection. The time bounds show the timeout ended the request: at least 0.9 s
// and well below 10 s.
TEST(SyncHttp, StalledServerTimesOut) {
  TempDir dir;
  FakeServer server(dir.path(), {"--stall", "--stall-seconds", "20"});
  auto started = std::chrono::steady_clock::now();
  auto v = fetch_version(server.manifest_url(), testing::short_timeout);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "error sending request for url (" + server.manifest_url() + "?action=version)");
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_GE(took, std::chrono::milliseconds(900));
}

TEST(SyncHttp, RequestHeaders) {
  // The fake server is plain; check what curl sends with a raw listener instead.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(listener, 1);
  std::string request;
  // The peer reads only up to the blank line ending the headers, since a GET carries no body, then
  // answers with a fixed length and closes. request is read by the main thread only after join.
  std::thread peer([&] {
    int c = accept(listener, nullptr, nullptr);
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      auto n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::string body = R"({"ok":true,"version":"1.0.0"})";
    std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)write(c, reply.data(), reply.size());
    close(c);
  });
  // An upper-case scheme and a backslash before the path; the server must still see the path
  // /api.php.
  auto v = fetch_version("HTTP://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "\\api.php");
  peer.join();
  close(listener);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(request.rfind("GET /api.php?action=version HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nAccept: */*\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("User-Agent"), std::string::npos) << request;
  EXPECT_EQ(request.find("Accept-Encoding"), std::string::npos) << request;
}

}  // namespace
}  // namespace valdrune::sync
