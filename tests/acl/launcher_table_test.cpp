// The launcher's resolved grant table, compared with the table it has to be.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "permissions.h"

namespace {

using shell::acl::CommandGrantTable;
using shell::acl::LocalContext;
using shell::acl::RemoteContext;

// The remote URL patterns in the second test are built from this host, so the expected grants
// follow whatever host the build defines.
const std::string host = VALDRUNE_GAME_HOST;

// Resolves the launcher's permissions afresh for each test; a resolution error is recorded as a
// non-fatal failure carrying the error text.
CommandGrantTable launcher_table() {
  auto table = valdrune::config::resolve_permissions();
  if (!table) ADD_FAILURE() << table.error();
  return std::move(table).value();
}

// Builds plug-in command keys in the form "plugin:<plugin>|<command>", keeping the input order;
// ("event", {"emit"}) gives "plugin:event|emit".
std::vector<std::string> prefixed(const std::string& plugin, const std::vector<std::string>& commands) {
  std::vector<std::string> keys;
  for (const auto& command : commands) keys.push_back("plugin:" + plugin + "|" + command);
  return keys;
}

// Lists the keys in the order the table must iterate them, which is byte order: the bare names
// starting with c, e, g and l come before "plugin:", and the three bare names starting with s come
// after it.
std::vector<std::string> expected_keys() {
  std::vector<std::string> keys = {"cache_info", "check_client_updates", "exit_client", "get_settings",
                                   "local_asset_origin"};
  // Appends one plug-in's prefixed keys in the given order, so each command list below must itself
  // be in byte order.
  auto add = [&](const std::string& plugin, const std::vector<std::string>& commands) {
    for (auto& key : prefixed(plugin, commands)) keys.push_back(std::move(key));
  };
  // Byte order puts "register_listener" before "remove_listener" ('g' < 'm'), and
  // "toolkit_version" before "version".
  add("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
              "supports_multiple_windows", "toolkit_version", "version"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("menu", {"append",
               "create_default",
               "get",
               "insert",
               "is_checked",
               "is_enabled",
               "items",
               "new",
               "popup",
               "prepend",
               "remove",
               "remove_at",
               "set_accelerator",
               "set_as_app_menu",
               "set_as_help_menu_for_nsapp",
               "set_as_window_menu",
               "set_as_windows_menu_for_nsapp",
               "set_checked",
               "set_enabled",
               "set_icon",
               "set_text",
               "text"});
  add("opener", {"open_url", "reveal_item_in_dir"});
  add("path",
      {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  add("resources", {"close"});
  add("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
               "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
               "set_title", "set_tooltip", "set_visible"});
  add("webview", {"create_webview_window", "get_all_webviews", "internal_toggle_devtools", "webview_position",
                  "webview_size"});
  add("window", {"activity_name",
                 "available_monitors",
                 "close",
                 "current_monitor",
                 "cursor_position",
                 "get_all_windows",
                 "inner_position",
                 "inner_size",
                 "internal_toggle_maximize",
                 "is_always_on_top",
                 "is_closable",
                 "is_decorated",
                 "is_enabled",
                 "is_focused",
                 "is_fullscreen",
                 "is_maximizable",
                 "is_maximized",
                 "is_minimizable",
                 "is_minimized",
                 "is_resizable",
                 "is_visible",
                 "monitor_from_point",
                 "outer_position",
                 "outer_size",
                 "primary_monitor",
                 "scale_factor",
                 "scene_identifier",
                 "theme",
                 "title"});
  // These come last because 's' sorts after the 'p' of "plugin:".
  keys.insert(keys.end(), {"save_client_settings", "start_game", "sync_client"});
  return keys;
}

// Compares the table's iteration order with the list and checks the list is sorted, so a table
// that held the right keys in another order would fail.
TEST(LauncherTable, HoldsExactlyTheGrantedKeysInByteOrder) {
  const auto table = launcher_table();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table.allowed()) keys.push_back(key);
  const auto expected = expected_keys();
  // 104 = 5 leading bare names + 96 plug-in commands (8+4+5+22+2+8+1+12+5+29) + 3 trailing bare
  // names; checked first so a miscounted list fails before the comparison.
  ASSERT_EQ(expected.size(), 104u);
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(std::ranges::is_sorted(expected));
}

// Every key carries the run local, game host, its subdomains, 127.0.0.1, localhost; five keys carry it twice.
TEST(LauncherTable, EveryKeyCarriesRunsOfTheFiveContextsForBothWindows) {
  const auto table = launcher_table();
  // One run of contexts in grant order; the empty string stands for the local context, and the
  // other four are remote URL patterns.
  const std::vector<std::string> run = {"", "https://" + host + "/*", "https://*." + host + "/*",
                                        "http://127.0.0.1:*/*", "http://localhost:*/*"};
  // These five keys hold two runs (10 grants); every other key holds one run (5 grants).
  const std::vector<std::string> twice = {"exit_client", "plugin:event|emit", "plugin:event|emit_to",
                                          "plugin:event|listen", "plugin:event|unlisten"};
  std::size_t grant_count = 0;
  for (const auto& [key, grants] : table.allowed()) {
    SCOPED_TRACE(key);
    const std::size_t runs = std::ranges::find(twice, key) != twice.end() ? 2 : 1;
    // The size is asserted, not expected, so the indexing below never goes past a wrong-length
    // run.
    ASSERT_EQ(grants.size(), runs * run.size());
    grant_count += grants.size();
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const auto& grant = grants[i];
      // The index wraps around the run; grant 7 of a doubled key is checked against run[2], the
      // subdomain pattern.
      const auto& pattern = run[i % run.size()];
      if (pattern.empty()) {
        EXPECT_TRUE(std::holds_alternative<LocalContext>(grant.context));
      } else {
        ASSERT_TRUE(std::holds_alternative<RemoteContext>(grant.context));
        EXPECT_EQ(std::get<RemoteContext>(grant.context).url.text(), pattern);
      }
      // Each grant names both windows, "game" first and then "main", with no web view labels and
      // no command scope.
      ASSERT_EQ(grant.windows.size(), 2u);
      EXPECT_EQ(grant.windows[0].text(), "game");
      EXPECT_EQ(grant.windows[1].text(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope.has_value());
    }
  }
  // 99 keys × 5 + 5 keys × 10 = 545.
  EXPECT_EQ(grant_count, 545u);
}

TEST(LauncherTable, HasOnlyTheOpenerScopeAndNoDenies) {
  const auto table = launcher_table();
  // The launcher grants no deny entries and no per-command scopes.
  EXPECT_TRUE(table.denied().empty());
  EXPECT_TRUE(table.command_scopes().empty());
  EXPECT_TRUE(table.own_commands_checked());
  // The only global scope is the opener's; the window plug-in has none, as the last check
  // confirms.
  ASSERT_EQ(table.global_scopes().size(), 1u);
  const auto* opener = table.global_scope("opener");
  ASSERT_NE(opener, nullptr);
  // The opener may open only these four URL forms, compared in this order as JSON objects with a
  // single "url" field.
  const std::vector<nlohmann::json> urls = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  EXPECT_EQ(opener->allow, urls);
  EXPECT_TRUE(opener->deny.empty());
  EXPECT_EQ(table.global_scope("window"), nullptr);
}

TEST(LauncherTable, CatalogueHasTheManifestsAndPermissionCounts) {
  struct Expected {
    std::size_t permissions;
    std::size_t defaults;  // 0: no default set
  };
  // Permission counts and default-set sizes per manifest; "core" declares no permissions of its
  // own but has a default set of 9.
  const std::map<std::string, Expected> expected = {
      {"__app-acl__", {2, 0}},   {"core", {0, 9}},           {"core:app", {30, 8}},
      {"core:event", {8, 4}},    {"core:image", {10, 5}},    {"core:menu", {44, 22}},
      {"core:path", {16, 8}},    {"core:resources", {2, 1}}, {"core:tray", {24, 12}},
      {"core:webview", {36, 4}}, {"core:window", {156, 28}}, {"opener", {7, 3}},
  };
  const auto manifests = valdrune::config::permission_manifests();
  // Twelve manifests, each of which must appear in the map above, so an extra or renamed manifest
  // stops the test.
  ASSERT_EQ(manifests.size(), 12u);
  std::size_t total = 0;
  for (const auto& [key, manifest] : manifests) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(expected.contains(key));
    EXPECT_EQ(manifest.permissions.size(), expected.at(key).permissions);
    // A manifest without a default set counts as 0 defaults.
    EXPECT_EQ(manifest.default_set ? manifest.default_set->permissions.size() : 0u,
              expected.at(key).defaults);
    total += manifest.permissions.size();
    // Plug-in permissions come in allow/deny pairs, each naming one command.
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(id, permission.identifier);
      // The app's own manifest and "allow-default-urls" do not follow the one-command allow/deny
      // pairing, so they are skipped.
      if (key == "__app-acl__" || id == "allow-default-urls") continue;
      const bool allow = id.starts_with("allow-");
      const auto& named = allow ? permission.allowed_commands : permission.denied_commands;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(allow ? permission.denied_commands.empty() : permission.allowed_commands.empty());
      std::string suffix = named.front();
      // Underscores become hyphens in identifiers: the command "get_all_windows" must give
      // "allow-get-all-windows", whose partner is "deny-get-all-windows".
      std::ranges::replace(suffix, '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + suffix);
      const auto pair = (allow ? "deny-" : "allow-") + suffix;
      EXPECT_TRUE(manifest.permissions.contains(pair)) << pair;
    }
  }
  // 2+0+30+8+10+44+16+2+24+36+156+7 = 335.
  EXPECT_EQ(total, 335u);
}

}  // namespace
