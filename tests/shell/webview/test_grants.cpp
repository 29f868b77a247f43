#include "test_grants.h"

namespace shell_test {
namespace {

using shell::acl::CommandGrant;

CommandGrant grant(shell::acl::ExecutionContext context) {
  // value() throws if the pattern fails to compile, so a bad pattern stops the run at setup.
  return {std::move(context), {shell::acl::LabelPattern::compile("*").value()}, {}, std::nullopt};
}

}  // namespace

std::shared_ptr<const shell::acl::CommandGrantTable> test_grants() {
  const auto local = grant(shell::acl::LocalContext{});
  const auto loopback =
      grant(shell::acl::RemoteContext{shell::acl::UrlPattern::compile("http://127.0.0.1:*/*").value()});
  shell::acl::GrantMap allowed;
  for (const char* key : {"echo",
                          "fail",
                          "needs_value",
                          "later",
                          "start_burst",
                          "report",
                          "quit",
                          "no_such_command",
                          "plugin:event|listen",
                          "plugin:event|unlisten",
                          "plugin:event|emit",
                          "plugin:event|emit_to",
                          "plugin:app|name",
                          "plugin:app|version",
                          "plugin:window|title",
                          "plugin:window|inner_size",
                          "plugin:window|is_visible",
                          "plugin:window|get_all_windows",
                          "plugin:path|join",
                          "plugin:menu|new",
                          "plugin:opener|open_url"}) {
    allowed[key] = {local, loopback};
  }
  allowed["local_only"] = {local};
  // at throws when the plug-in or the permission is missing from the manifests.
  auto opener = shell::acl::plugin_manifests().at("opener").permissions.at("allow-default-urls").scope;
  // Besides the allowed map, the table gets an empty GrantMap, an empty map of scope entries keyed
  // by number, and the named scopes holding only "opener".
  return std::make_shared<const shell::acl::CommandGrantTable>(
      std::move(allowed), shell::acl::GrantMap{}, std::map<std::uint64_t, shell::acl::ScopeEntry>{},
      std::map<std::string, shell::acl::ScopeEntry, std::less<>>{{"opener", *opener}});
}

}  // namespace shell_test
