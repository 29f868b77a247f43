/*
 * Holds the launcher's permission data: its own manifest of command permissions, and one
 * capability for the windows "game" and "main". resolve_permissions joins the shell's plug-in
 * manifests and that manifest, then resolves them against the capability into a grant table.
 */
#include "permissions.h"

#include <fmt/format.h>

namespace valdrune::config {

using shell::acl::Permission;

shell::acl::Manifest app_acl_manifest() {
  shell::acl::Manifest manifest;
  manifest.permissions.emplace("allow-exit-client",
                               Permission{"allow-exit-client", {"exit_client"}, {}, std::nullopt});
  // exit_client appears in this set and also in allow-exit-client on its own.
  manifest.permissions.emplace(
      "allow-launcher-commands",
      Permission{"allow-launcher-commands",
                 {"get_settings", "save_client_settings", "check_client_updates", "sync_client", "cache_info",
                  "start_game", "local_asset_origin", "exit_client"},
                 {},
                 std::nullopt});
  return manifest;
}

shell::acl::Capability launcher_capability() {
  const std::string host = VALDRUNE_GAME_HOST;
  // Pages are granted over https on the game host and its subdomains, and over http on loopback at
  // any port.
  return {
      .windows = {"game", "main"},
      .webviews = {},
      .local = true,
      .remote_urls = {fmt::format("https://{}/*", host), fmt::format("https://*.{}/*", host),
                      "http://127.0.0.1:*/*", "http://localhost:*/*"},
      .permissions = {"core:default", "core:event:default", "core:window:allow-close",
                      "core:webview:allow-create-webview-window", "opener:default",
                      "__app-acl__:allow-exit-client", "__app-acl__:allow-launcher-commands"},
  };
}

shell::acl::ManifestMap permission_manifests() {
  auto manifests = shell::acl::plugin_manifests();
  manifests.emplace(shell::acl::app_manifest_key, app_acl_manifest());
  return manifests;
}

std::expected<shell::acl::CommandGrantTable, std::string> resolve_permissions() {
  return shell::acl::resolve(permission_manifests(), launcher_capability());
}

}  // namespace valdrune::config
