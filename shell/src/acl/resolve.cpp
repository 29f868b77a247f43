/*
 * Turns one capability into a CommandGrantTable. First it compiles the capability's execution
 * contexts and label patterns into a template. Then it expands every permission reference,
 * including default sets within default sets, into concrete permissions. Each permission then adds
 * one grant per context for each command it allows or denies, keyed as the page calls the command.
 * Scopes on permissions with commands get a numbered entry that those grants point to, while
 * scopes on permissions without commands are merged into their plug-in's global scope.
 */
#include <set>

#include <fmt/format.h>

#include "shell/acl_manifest.h"

namespace shell::acl {
namespace {

struct NamedPermission {
  std::string_view manifest_key;
  const Permission* permission;
};

// "core:window" is the plug-in "window"; any other manifest key is the plug-in's name itself.
std::string_view plugin_name(std::string_view manifest_key) {
  if (manifest_key.starts_with("core:")) manifest_key.remove_prefix(5);
  return manifest_key;
}

// For the application's own manifest the key is the bare command. Otherwise it takes the page's
// form: "core:window" with "set_title" becomes "plugin:window|set_title".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key == app_manifest_key) return std::string(command);
  return fmt::format("plugin:{}|{}", plugin_name(manifest_key), command);
}

class Expander {
 public:
  explicit Expander(const ManifestMap& manifests) : manifests_(manifests) {}

  // A reference is "<manifest key>:<name>"; the manifest key may hold colons itself.
  std::expected<void, std::string> expand_reference(std::string_view reference) {
    // Splitting at the last colon lets the manifest key keep its own colon: "core:window:default"
    // gives "core:window" and "default". A reference with no colon is an error.
    const auto colon = reference.rfind(':');
    if (colon == std::string_view::npos)
      return std::unexpected(fmt::format("invalid permission reference \"{}\"", reference));
    return expand(reference.substr(0, colon), reference.substr(colon + 1));
  }

  std::vector<NamedPermission> take() { return std::move(out_); }

 private:
  // A default set is matched before any permission, so a permission named like the set's
  // identifier cannot be reached. The set name stays in open_sets_ while its members are expanded,
  // so a set that reaches itself fails, but the same set named twice in a row is allowed. Members
  // without a colon are names in the same manifest; members with one are full references. Nothing
  // removes duplicates, so a permission reached twice yields its grants twice.
  std::expected<void, std::string> expand(std::string_view manifest_key, std::string_view name) {
    const auto manifest = manifests_.find(std::string(manifest_key));
    if (manifest == manifests_.end()) {
      return std::unexpected(fmt::format("unknown permission manifest \"{}\"", manifest_key));
    }
    const auto& [key, content] = *manifest;
    if (content.default_set && name == content.default_set->identifier) {
      const std::string set_name = fmt::format("{}:{}", key, name);
      if (!open_sets_.insert(set_name).second) {
        return std::unexpected(fmt::format("permission set \"{}\" includes itself", set_name));
      }
      for (const auto& member : content.default_set->permissions) {
        auto expanded =
            member.find(':') == std::string::npos ? expand(key, member) : expand_reference(member);
        if (!expanded) return expanded;
      }
      open_sets_.erase(set_name);
      return {};
    }
    const auto permission = content.permissions.find(std::string(name));
    if (permission == content.permissions.end()) {
      return std::unexpected(fmt::format("unknown permission \"{}:{}\"", key, name));
    }
    // The pointer refers into the manifests, so the result of take() is valid only while the
    // ManifestMap lives.
    out_.push_back({key, &permission->second});
    return {};
  }

  const ManifestMap& manifests_;
  std::set<std::string> open_sets_;
  std::vector<NamedPermission> out_;
};

// The grants one permission gives each of its commands: one per execution context, all with the
// capability's labels.
struct GrantTemplate {
  std::vector<ExecutionContext> contexts;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;

  // One grant is added per context, and all of them carry the capability's labels and the same
  // scope id.
  void add_to(std::vector<CommandGrant>& grants, std::optional<std::uint64_t> scope) const {
    for (const auto& context : contexts) grants.push_back({context, windows, webviews, scope});
  }
};

std::expected<std::vector<LabelPattern>, std::string> compile_labels(const std::vector<std::string>& texts) {
  std::vector<LabelPattern> patterns;
  for (const auto& text : texts) {
    auto pattern = LabelPattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

// The local flag and each remote URL give one context each. A capability with neither, or any
// pattern that fails to compile, fails the whole resolve.
std::expected<GrantTemplate, std::string> compile_capability(const Capability& capability) {
  GrantTemplate grant;
  if (capability.local) grant.contexts.emplace_back(LocalContext{});
  for (const auto& text : capability.remote_urls) {
    auto pattern = UrlPattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    grant.contexts.emplace_back(RemoteContext{std::move(*pattern)});
  }
  if (grant.contexts.empty())
    return std::unexpected(std::string("the capability names no execution context"));
  auto windows = compile_labels(capability.windows);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_labels(capability.webviews);
  if (!webviews) return std::unexpected(webviews.error());
  grant.windows = std::move(*windows);
  grant.webviews = std::move(*webviews);
  return grant;
}

// Allow and deny entries are appended in order, keeping duplicates, so several scope-only
// permissions of one plug-in add up.
void append_scope(ScopeEntry& to, const ScopeEntry& from) {
  to.allow.insert(to.allow.end(), from.allow.begin(), from.allow.end());
  to.deny.insert(to.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

std::expected<CommandGrantTable, std::string> resolve(const ManifestMap& manifests,
                                                      const Capability& capability) {
  auto grant = compile_capability(capability);
  if (!grant) return std::unexpected(grant.error());

  Expander expander(manifests);
  // The first unknown or cyclic reference aborts resolution, and no table is built.
  for (const auto& reference : capability.permissions) {
    auto expanded = expander.expand_reference(reference);
    if (!expanded) return std::unexpected(expanded.error());
  }

  GrantMap allowed;
  GrantMap denied;
  std::map<std::uint64_t, ScopeEntry> command_scopes;
  std::map<std::string, ScopeEntry, std::less<>> global_scopes;
  for (const auto& [manifest_key, permission] : expander.take()) {
    // A permission naming at least one command puts its scope on those commands' grants. A
    // permission naming none puts it on the plug-in.
    const bool names_commands = !permission->allowed_commands.empty() || !permission->denied_commands.empty();
    // A scope on a permission without commands belongs to its plug-in as a whole; otherwise to its commands.
    std::optional<std::uint64_t> scope;
    if (permission->scope && names_commands) {
      // Ids count from 1 in expansion order: the first scoped permission with commands gets 1, the
      // next gets 2. A permission reached twice gets two ids.
      scope = command_scopes.size() + 1;
      command_scopes.emplace(*scope, *permission->scope);
    } else if (permission->scope) {
      // The opener's "allow-default-urls" lands here under "opener", because plugin_name strips
      // nothing from that key.
      append_scope(global_scopes[std::string(plugin_name(manifest_key))], *permission->scope);
    }
    for (const auto& command : permission->allowed_commands) {
      grant->add_to(allowed[command_key(manifest_key, command)], scope);
    }
    for (const auto& command : permission->denied_commands) {
      grant->add_to(denied[command_key(manifest_key, command)], scope);
    }
  }
  return CommandGrantTable(std::move(allowed), std::move(denied), std::move(command_scopes),
                           std::move(global_scopes));
}

}  // namespace shell::acl
