// Which page may call what: the launcher's table asked for calls from many windows and origins, and small
// hand-made tables for what the launcher's data does not use (denies, web-view labels, wildcards, scopes).
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "permissions.h"

namespace {

using shell::acl::CallSource;
using shell::acl::Capability;
using shell::acl::CommandGrantTable;
using shell::acl::Manifest;
using shell::acl::ManifestMap;
using shell::acl::Permission;

// The game host that the launcher's grants name, taken from VALDRUNE_GAME_HOST; the cases below
// build its URLs and its look-alikes from it.
const std::string host = VALDRUNE_GAME_HOST;

// Upper-cases ASCII letters for the case that expects an upper-case host to match. The cast to
// unsigned char keeps std::toupper defined for bytes above 0x7F.
std::string ascii_upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

const std::string app_page = "app://localhost/index.html";

// One call to check and its expected answer. The name becomes the test's name through the lambda
// that closes INSTANTIATE_TEST_SUITE_P.
struct Case {
  std::string name;
  std::string key;
  std::string window;
  std::string url;
  bool local;
  bool allowed;
};

// GoogleTest prints parameters with this, so a failing case shows by its name and not as raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LauncherCheck : public testing::TestWithParam<Case> {
 protected:
  // Resolves the launcher's own permission data once for the whole suite. The table lives on the
  // heap behind a static pointer and TearDownTestSuite frees it.
  static void SetUpTestSuite() {
    auto resolved = valdrune::config::resolve_permissions();
    ASSERT_TRUE(resolved) << resolved.error();
    table_ = new CommandGrantTable(std::move(*resolved));
  }
  static void TearDownTestSuite() {
    delete table_;
    table_ = nullptr;
  }
  static CommandGrantTable* table_;
};

CommandGrantTable* LauncherCheck::table_ = nullptr;

TEST_P(LauncherCheck, AnswersAsTheGrantsSay) {
  const Case& c = GetParam();
  // The window label also stands as the web-view label.
  const auto result = table_->check(c.key, CallSource{c.window, c.window, c.url, c.local});
  if (c.allowed) {
    EXPECT_TRUE(result.has_value()) << result.error();
  } else {
    ASSERT_FALSE(result.has_value());
    // Every refusal carries this exact text with the key as asked, whether the key is unknown or
    // the window or origin is wrong.
    EXPECT_EQ(result.error(), "Command " + c.key + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LauncherCheck,
    testing::Values(
        // The launcher page itself.
        Case{"local_main_own", "get_settings", "main", app_page, true, true},
        Case{"local_main_listen", "plugin:event|listen", "main", app_page, true, true},
        Case{"local_main_exit_twice_granted", "exit_client", "main", app_page, true, true},
        Case{"local_game", "start_game", "game", app_page, true, true},
        Case{"local_other_window", "get_settings", "settings", app_page, true, false},
        Case{"local_window_label_case", "get_settings", "Main", app_page, true, false},
        Case{"app_page_not_marked_local", "get_settings", "main", app_page, false, false},
        // The game host and its subdomains, over https only.
        Case{"host_exit", "exit_client", "game", "https://" + host + "/play", false, true},
        Case{"host_default_port_written_out", "cache_info", "game", "https://" + host + ":443/", false, true},
        Case{"host_upper_case", "cache_info", "game", "https://" + ascii_upper(host) + "/", false, true},
        Case{"host_other_port", "cache_info", "game", "https://" + host + ":8443/", false, false},
        Case{"host_over_http", "cache_info", "game", "http://" + host + "/", false, false},
        Case{"host_in_main", "local_asset_origin", "main", "https://" + host + "/", false, true},
        Case{"host_other_window", "exit_client", "launcher", "https://" + host + "/", false, false},
        Case{"subdomain", "local_asset_origin", "game", "https://eu." + host + "/index.html?x=1", false,
             true},
        Case{"deep_subdomain", "plugin:window|close", "game", "https://a.b." + host + "/", false, true},
        Case{"subdomain_over_http", "cache_info", "game", "http://eu." + host + "/", false, false},
        Case{"host_as_suffix_of_label", "cache_info", "game", "https://evil" + host + "/", false, false},
        Case{"host_as_prefix", "cache_info", "game", "https://" + host + ".evil.test/", false, false},
        Case{"host_as_user_info", "cache_info", "game", "https://" + host + "@evil.test/", false, false},
        Case{"unrelated_host", "cache_info", "game", "https://example.org/", false, false},
        Case{"not_a_url", "cache_info", "game", "not a url", false, false},
        // The loopback addresses, over http on any port.
        Case{"loopback_asset_server", "sync_client", "game", "http://127.0.0.1:49152/index.html", false,
             true},
        Case{"loopback_default_port", "sync_client", "game", "http://127.0.0.1/", false, true},
        Case{"localhost_dev_server", "save_client_settings", "main", "http://localhost:1420/", false, true},
        Case{"loopback_https", "sync_client", "game", "https://127.0.0.1:49152/", false, false},
        Case{"localhost_https", "sync_client", "game", "https://localhost:1420/", false, false},
        Case{"other_loopback_address", "sync_client", "game", "http://127.0.0.2:80/", false, false},
        // Keys the table does not hold, although the manifests describe some of them.
        Case{"set_title", "plugin:window|set_title", "game", "https://" + host + "/", false, false},
        Case{"open_path", "plugin:opener|open_path", "main", app_page, true, false},
        Case{"create_webview", "plugin:webview|create_webview", "main", app_page, true, false},
        Case{"unknown_key", "no_such_command", "main", app_page, true, false},
        Case{"key_case", "GET_SETTINGS", "main", app_page, true, false},
        Case{"key_trailing_space", "get_settings ", "main", app_page, true, false},
        Case{"bare_plugin_command", "listen", "main", app_page, true, false}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A small table of one plug-in "demo" with the commands ping and pong.
Manifest demo_manifest() {
  Manifest manifest;
  // Each command gets a pair: allow-<command> names it among the allowed commands and
  // deny-<command> among the denied ones, so a capability can grant either.
  for (const std::string command : {"ping", "pong"}) {
    manifest.permissions.emplace("allow-" + command,
                                 Permission{"allow-" + command, {command}, {}, std::nullopt});
    manifest.permissions.emplace("deny-" + command,
                                 Permission{"deny-" + command, {}, {command}, std::nullopt});
  }
  return manifest;
}

CommandGrantTable demo_table(Capability capability) {
  // Registered as plug-in "demo", so its permissions are granted as "demo:allow-ping" and its
  // commands are checked as "plugin:demo|ping".
  auto table = shell::acl::resolve(ManifestMap{{"demo", demo_manifest()}}, capability);
  // ADD_FAILURE, since ASSERT cannot end a function that returns a value; value() then throws,
  // which ends the test.
  if (!table) ADD_FAILURE() << table.error();
  return std::move(table).value();
}

// A deny granted next to an allow wins for its command, and the other allowed command stays
// callable.
TEST(Check, AGrantedDenyRefusesWhatAnAllowGrants) {
  const auto table = demo_table({.windows = {"main"},
                                 .local = true,
                                 .permissions = {"demo:allow-ping", "demo:allow-pong", "demo:deny-pong"}});
  const CallSource source{"main", "main", app_page, true};
  EXPECT_TRUE(table.check("plugin:demo|ping", source));
  // The one deny granted shows in denied().
  ASSERT_EQ(table.denied().size(), 1u);
  const auto pong = table.check("plugin:demo|pong", source);
  ASSERT_FALSE(pong);
  EXPECT_EQ(pong.error(), "Command plugin:demo|pong not allowed by ACL");
  // A deny alone grants nothing either.
  const auto deny_only = demo_table({.windows = {"main"}, .local = true, .permissions = {"demo:deny-ping"}});
  EXPECT_FALSE(deny_only.check("plugin:demo|ping", source));
}

TEST(Check, WebViewPatternsAndWildcardLabels) {
  const auto table = demo_table(
      {.windows = {"tool-*"}, .webviews = {"side*panel"}, .local = true, .permissions = {"demo:allow-ping"}});
  struct LabelCase {
    std::string window;
    std::string webview;
    bool allowed;
  };
  // A call passes when either label matches its list. '*' stands for any run of characters, even
  // none: "tool-" matches "tool-*" and "side-left-panel" matches "side*panel", but "tool" and
  // "panelside" do not.
  for (const auto& c : std::vector<LabelCase>{{"tool-1", "x", true},
                                              {"tool-", "x", true},
                                              {"tool", "x", false},
                                              {"main", "sidepanel", true},
                                              {"main", "side-left-panel", true},
                                              {"main", "side", false},
                                              {"main", "panelside", false},
                                              {"main", "main", false}}) {
    SCOPED_TRACE(c.window + " / " + c.webview);
    EXPECT_EQ(table.check("plugin:demo|ping", CallSource{c.window, c.webview, app_page, true}).has_value(),
              c.allowed);
  }
}

TEST(Check, RemoteOnlyCapabilityRefusesTheLocalPage) {
  const auto table = demo_table({.windows = {"main"},
                                 .remote_urls = {"https://example.org/app/*"},
                                 .permissions = {"demo:allow-ping"}});
  EXPECT_TRUE(table.check("plugin:demo|ping", {"main", "main", "https://example.org/app/x", false}));
  EXPECT_FALSE(table.check("plugin:demo|ping", {"main", "main", "https://example.org/other", false}));
  // Without .local the capability covers no local page, so the launcher's own page is refused even
  // from window main.
  EXPECT_FALSE(table.check("plugin:demo|ping", {"main", "main", app_page, true}));
}

}  // namespace
