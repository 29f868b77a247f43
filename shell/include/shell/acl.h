// The shell's permission model: the command grant table, checked on every page-to-native call, and the
// patterns it compares callers with. The manifests and the capability it is resolved from, and the JSON
// values of scopes, are in shell/acl_manifest.h.
//
// Contract between the bridge and the permission model (the rest of this header is the model's own):
//   - the bridge describes each call by a CallSource and asks CommandGrantTable::check before anything runs;
//   - plug-ins read their global scope (allow/deny JSON values) through CommandGrantTable::global_scope.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace shell::acl {

struct CallSource {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view url;  // the calling page's URL
  bool local = false;    // the page is one of the application's own embedded pages (app scheme)
};

// ---- Compiled patterns ----

// A page URL split into what patterns compare: scheme and host in lower case, the port empty when it is the
// scheme's default, the path as the URL gives it.
struct PageUrl {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

// Nothing when the text is not an absolute URL with a host.
std::optional<PageUrl> parse_page_url(std::string_view url);

// A URL pattern: the scheme exactly; the host exactly, or "*.<host>" for any subdomain of <host> (not <host>
// itself); no port (the scheme's default only), ":<port>", or ":*" for any port; the path exactly, or up to a
// trailing "*" as a prefix. Query and fragment of the page URL do not take part.
class UrlPattern {
 public:
  static std::expected<UrlPattern, std::string> compile(std::string_view text);

  const std::string& text() const { return text_; }
  bool matches(const PageUrl& page) const;

 private:
  UrlPattern() = default;

  std::string text_;
  std::string scheme_;
  std::string host_;  // the bare host after "*." when any_subdomain_
  bool any_subdomain_ = false;
  bool any_port_ = false;
  std::string port_;  // empty: the scheme's default port
  std::string path_;
  bool path_is_prefix_ = false;
};

// A label pattern: '*' stands for any run of characters, every other character for itself.
class LabelPattern {
 public:
  static std::expected<LabelPattern, std::string> compile(std::string_view text);

  const std::string& text() const { return text_; }
  bool matches(std::string_view label) const;

 private:
  LabelPattern() = default;

  std::string text_;
};

// ---- The resolved table ----

struct LocalContext {};
struct RemoteContext {
  UrlPattern url;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  ExecutionContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::uint64_t> scope;  // id into command_scopes
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The allow and deny values of a scope: JSON, as the manifests give them (shell/acl_manifest.h).
struct ScopeEntry;

class CommandGrantTable {
 public:
  CommandGrantTable(GrantMap allowed, GrantMap denied, std::map<std::uint64_t, ScopeEntry> command_scopes,
                    std::map<std::string, ScopeEntry, std::less<>> global_scopes);

  // Success, or "Command {} not allowed by ACL" with the key as sent.
  std::expected<void, std::string> check(std::string_view command_key, const CallSource& source) const;
  // The plug-in's global scope, or nullptr when it has none.
  const ScopeEntry* global_scope(std::string_view plugin_name) const;

  const GrantMap& allowed() const { return allowed_; }
  const GrantMap& denied() const { return denied_; }
  const std::map<std::uint64_t, ScopeEntry>& command_scopes() const;
  const std::map<std::string, ScopeEntry, std::less<>>& global_scopes() const;
  // The application's own commands go through the table like the plug-ins' commands; nothing bypasses it.
  bool own_commands_checked() const { return true; }

 private:
  struct Scopes;  // out of line, so that checking a call needs no JSON

  GrantMap allowed_;
  GrantMap denied_;
  std::shared_ptr<const Scopes> scopes_;
};

}  // namespace shell::acl
