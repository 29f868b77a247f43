// Absolute URLs as browsers read them; the game window and the game server's requests both go through here.
#include <gtest/gtest.h>

#include "url/url.h"

namespace url {
namespace {

using namespace std::string_view_literals;

TEST(Url, ReadAsBrowsersReadThem) {
  struct Case {
    std::string_view text;
    const char* href;  // nullptr: refused
  } cases[] = {
      {"https://valdrune.example/index.php", "https://valdrune.example/index.php"},
      // host in lower case, default port dropped, another port kept
      {"HTTPS://Valdrune.EXAMPLE:443/Api.php", "https://valdrune.example/Api.php"},
      {"http://H%41:80/", "http://ha/"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
      {"ws://h:80/x", "ws://h/x"},
      // '\' is '/' before the query, and any run of slashes follows the scheme
      {"http://h\\a\\b.php?x=\\y", "http://h/a/b.php?x=\\y"},
      {"https:\\\\h\\api.php", "https://h/api.php"},
      {"http:example.com", "http://example.com/"},
      {"http:///h/x", "http://h/x"},
      // spaces and other characters are percent-encoded as each part wants; a space is never '+'
      {"https://h/a b?c d#e f", "https://h/a%20b?c%20d#e%20f"},
      {"https://h/\xc3\xa4?'<\"`{}>#`", "https://h/%C3%A4?%27%3C%22`{}%3E#%60"},
      {"  https://h/x\n\t?y \x01", "https://h/x?y"},
      {"http://a@b:c@h/", "http://a%40b:c@h/"},
      {"http://\xc3\xbc.example/", "http://xn--tda.example/"},
      // IPv4 in its other forms, and hosts that end in a number but are none
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://1.2.3.4.5/", nullptr},
      {"http://4294967296/", nullptr},
      {"http://h.0x/", nullptr},
      {"http://h.1a/", "http://h.1a/"},
      // hosts are percent-decoded, and refused when that gives no UTF-8 or a code point no host may hold
      {"http://%68.Example/", "http://h.example/"},
      {"http://%C3%BC.example/", "http://xn--tda.example/"},
      {"https://launcher.game-server.example%F0/", nullptr},
      {"http://%80.example/", nullptr},
      {"http://\x80.example/", nullptr},
      {"http://127.0.0.1\0.evil.example/x"sv, nullptr},
      {"http://127.0.0.1%00.evil.example/x", nullptr},
      {"http://0x%f/", nullptr},
      {"http://a%25b/", nullptr},
      {"http://a%20b/", nullptr},
      {"http://a%2Fb/", nullptr},
      {"http://a<b/", nullptr},
      {"http://a\x7f/", nullptr},
      {"http://a\xef\xbc\x85"
       "b/",
       nullptr},  // a full-width '%'
      // IPv6 hosts without a zone id, and ports of digits only
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://[fe80::1%25eth0]/", nullptr},
      {"http://[fe80::1%eth0]/", nullptr},
      {"http://[::1/", nullptr},
      {"http://h:80\0/"sv, nullptr},
      {"http://h:8%30/", nullptr},
      {"http://h:/", "http://h/"},
      // schemes without an authority, and any other scheme
      {"about:blank", "about:blank"},
      {"data:text/html,<b>hi there</b>", "data:text/html,<b>hi there</b>"},
      {"mailto:player@valdrune.example?subject=Hallo Welt",
       "mailto:player@valdrune.example?subject=Hallo%20Welt"},
      {"custom-scheme://host/path", "custom-scheme://host/path"},
      {"JavaScript:void(0)", "javascript:void(0)"},
      // not absolute, or no host
      {"index.php", nullptr},
      {"/index.php", nullptr},
      {"1http://h/", nullptr},
      {"http://", nullptr},
      {"http://h:99999/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse(c.text);
    if (c.href == nullptr) {
      EXPECT_FALSE(url) << "gave " << (url ? url->href : "");
      EXPECT_FALSE(!url && url.error().empty());
      continue;
    }
    if (!url) {
      ADD_FAILURE() << url.error();
      continue;
    }
    EXPECT_EQ(url->href, c.href);
    EXPECT_EQ(url->scheme, url->href.substr(0, url->href.find(':')));
    // What comes out parses again to itself.
    auto again = parse(url->href);
    EXPECT_EQ(again ? again->href : again.error(), url->href);
  }
}

TEST(Url, PartsOfSchemesWithAnAuthority) {
  struct Case {
    const char* text;
    const char* host;
    const char* port;
    const char* path;
  } cases[] = {
      {"HTTPS://Valdrune.EXAMPLE:443/Api.php?x#y", "valdrune.example", "", "/Api.php"},
      {"http://[::1]:8080", "[::1]", "8080", "/"},
      {"ws://0x7f.1:81/a b", "127.0.0.1", "81", "/a%20b"},
      {"ftp://\xc3\xbc.example:21/", "xn--tda.example", "", "/"},
      {"custom-scheme://host/path", "", "", ""},
      {"about:blank", "", "", ""},
  };
  for (const auto& c : cases) {
    auto url = parse(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error();
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
  }
  EXPECT_EQ(default_port("https"), "443");
  EXPECT_EQ(default_port("ws"), "80");
  EXPECT_EQ(default_port("ftp"), "21");
  EXPECT_EQ(default_port("app"), "");
}

}  // namespace
}  // namespace url
