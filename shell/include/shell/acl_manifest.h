// What the application and the plug-ins declare for the permission model: manifests of commands and their
// scopes, and the capability that grants them; resolved into the command grant table of shell/acl.h.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl.h"

namespace shell::acl {

struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// The manifest key under which the application declares its own commands; they are keyed by their bare
// names, every other manifest's commands as "plugin:<plug-in>|<command>".
inline constexpr std::string_view app_manifest_key = "__app-acl__";

struct Permission {
  std::string identifier;
  std::vector<std::string> allowed_commands;  // bare command names
  std::vector<std::string> denied_commands;
  std::optional<ScopeEntry> scope;
};

// An entry of `permissions` names a permission of the same manifest, or, when it holds a colon, a
// permission or set of another manifest ("core:path:default").
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
};

using ManifestMap = std::map<std::string, Manifest>;

// Permission references are "<manifest key>:<permission or set>", e.g. "core:window:allow-close".
struct Capability {
  std::vector<std::string> windows = {};      // window-label patterns
  std::vector<std::string> webviews = {};     // web-view-label patterns
  bool local = false;                         // the application's own embedded pages
  std::vector<std::string> remote_urls = {};  // URL patterns of remote pages
  std::vector<std::string> permissions = {};
};

// The manifests of the shell's own plug-ins ("core" and its nine parts, "opener").
ManifestMap plugin_manifests();

// Resolves the capability's permission references against the manifests into the grant table; the error
// text names the reference or pattern that does not resolve.
std::expected<CommandGrantTable, std::string> resolve(const ManifestMap& manifests,
                                                      const Capability& capability);

}  // namespace shell::acl
