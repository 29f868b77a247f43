// The shell's permission model: manifests, a capability, and the command grant table resolved from them,
// checked on every page-to-native call.
//
// Contract between the bridge and the permission model (the rest of this header is the model's own):
//   - the bridge describes each call by a CallSource and asks CommandGrantTable::check before anything runs;
//   - plug-ins read their global scope (allow/deny JSON values) through CommandGrantTable::global_scope.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::acl {

struct CallSource {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view url;  // the calling page's URL
  bool local = false;    // the page is one of the application's own embedded pages (app scheme)
};

struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

class CommandGrantTable {
 public:
  // Success, or "Command {} not allowed by ACL" with the key as sent.
  std::expected<void, std::string> check(std::string_view command_key, const CallSource& source) const;
  // The plug-in's global scope, or nullptr when it has none.
  const ScopeEntry* global_scope(std::string_view plugin_name) const;
};

}  // namespace shell::acl
