// TEST DOUBLE of the permission check, used only until the real permission model is built into shell_core
// (tests/shell.cmake leaves this file out once shell/src/acl exists). Its rules are the ones test_grants.h
// documents, enough to tell local from remote calls and window labels apart.
#include <fmt/format.h>

#include "test_grants.h"

namespace shell::acl {

std::expected<void, std::string> CommandGrantTable::check(std::string_view command_key,
                                                          const CallSource& source) const {
  bool refused = command_key == "forbidden" || (command_key == "local_only" && !source.local) ||
                 (!source.local && !source.url.starts_with("http://127.0.0.1:")) ||
                 source.window_label == "stranger";
  if (refused) return std::unexpected(fmt::format("Command {} not allowed by ACL", command_key));
  return {};
}

const ScopeEntry* CommandGrantTable::global_scope(std::string_view plugin_name) const {
  static const ScopeEntry opener{
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}};
  return plugin_name == "opener" ? &opener : nullptr;
}

}  // namespace shell::acl

namespace shell_test {

std::shared_ptr<const shell::acl::CommandGrantTable> test_grants() {
  return std::make_shared<const shell::acl::CommandGrantTable>();
}

}  // namespace shell_test
