/*
 * Answers whether a call may run a command, using the allow and deny grant maps that resolve.cpp
 * builds. A matching deny grant wins over any allow grant, and a command with no matching allow
 * grant is refused. The table also keeps the command scopes and plug-in scopes in one shared,
 * immutable block.
 */
#include <fmt/format.h>

#include "shell/acl.h"
#include "shell/acl_manifest.h"

namespace shell::acl {
namespace {

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

// The page URL is parsed once per check, and only when a remote grant asks for it.
class Caller {
 public:
  explicit Caller(const CallSource& source) : source_(source) {}

  // A grant applies when the caller's window label or webview label matches one of its patterns;
  // grants with no patterns match no one. A local context admits only local callers. A remote
  // context admits only non-local callers whose page URL parses and fits the pattern.
  bool matches(const CommandGrant& grant) {
    if (!any_matches(grant.windows, source_.window_label) &&
        !any_matches(grant.webviews, source_.webview_label)) {
      return false;
    }
    if (std::holds_alternative<LocalContext>(grant.context)) return source_.local;
    if (source_.local) return false;
    // parsed_ is kept apart from page_ so a URL that failed to parse is not parsed again for the
    // next grant.
    if (!parsed_) {
      page_ = parse_page_url(source_.url);
      parsed_ = true;
    }
    return page_ && std::get<RemoteContext>(grant.context).url.matches(*page_);
  }

  bool matches_any(const GrantMap& grants, std::string_view key) {
    const auto entry = grants.find(key);
    if (entry == grants.end()) return false;
    for (const auto& grant : entry->second) {
      if (matches(grant)) return true;
    }
    return false;
  }

 private:
  const CallSource& source_;
  bool parsed_ = false;
  std::optional<PageUrl> page_;
};

}  // namespace

struct CommandGrantTable::Scopes {
  std::map<std::uint64_t, ScopeEntry> command;
  std::map<std::string, ScopeEntry, std::less<>> global;
};

CommandGrantTable::CommandGrantTable(GrantMap allowed, GrantMap denied,
                                     std::map<std::uint64_t, ScopeEntry> command_scopes,
                                     std::map<std::string, ScopeEntry, std::less<>> global_scopes)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      scopes_(std::make_shared<const Scopes>(Scopes{std::move(command_scopes), std::move(global_scopes)})) {}

std::expected<void, std::string> CommandGrantTable::check(std::string_view command_key,
                                                          const CallSource& source) const {
  Caller caller(source);
  // Deny is checked first. A command key missing from allowed_ is refused just like a denied one,
  // with the same message.
  if (caller.matches_any(denied_, command_key) || !caller.matches_any(allowed_, command_key)) {
    return std::unexpected(fmt::format("Command {} not allowed by ACL", command_key));
  }
  return {};
}

const ScopeEntry* CommandGrantTable::global_scope(std::string_view plugin_name) const {
  const auto entry = scopes_->global.find(plugin_name);
  return entry == scopes_->global.end() ? nullptr : &entry->second;
}

const std::map<std::uint64_t, ScopeEntry>& CommandGrantTable::command_scopes() const {
  return scopes_->command;
}

const std::map<std::string, ScopeEntry, std::less<>>& CommandGrantTable::global_scopes() const {
  return scopes_->global;
}

}  // namespace shell::acl
