// Resolution of capabilities against manifests: references through sets, scopes, and the errors that stop a
// build that would otherwise grant something other than intended.
#include <string>

#include <gtest/gtest.h>

#include "shell/acl_manifest.h"

namespace {

using shell::acl::Capability;
using shell::acl::LocalContext;
using shell::acl::Manifest;
using shell::acl::ManifestMap;
using shell::acl::Permission;
using shell::acl::PermissionSet;
using shell::acl::ScopeEntry;
using shell::acl::UrlPattern;

// "base" with a default set that pulls in "extra:default"; "extra" with a scoped command and a plug-in scope.
ManifestMap sample_manifests() {
  // "allow-a" allows command "a", denies nothing and has no scope.
  Manifest base;
  base.permissions.emplace("allow-a", Permission{"allow-a", {"a"}, {}, std::nullopt});
  // The default set reaches into another manifest through "extra:default", so resolution must
  // follow references across manifests.
  base.default_set = PermissionSet{"default", "", {"allow-a", "extra:default"}};
  Manifest extra;
  // A permission with a command and a scope: the allow entry "b-only" becomes the scope of command
  // "b".
  extra.permissions.emplace("allow-b",
                            Permission{"allow-b", {"b"}, {}, ScopeEntry{{nlohmann::json("b-only")}, {}}});
  // No commands, only a scope, so "one" goes to the plug-in's global scope; "more-urls" below adds
  // "two" as a deny entry there.
  extra.permissions.emplace("urls", Permission{"urls", {}, {}, ScopeEntry{{nlohmann::json("one")}, {}}});
  extra.permissions.emplace("more-urls",
                            Permission{"more-urls", {}, {}, ScopeEntry{{}, {nlohmann::json("two")}}});
  // "more-urls" is outside the default set, which is why the first test names it separately.
  extra.default_set = PermissionSet{"default", "", {"allow-b", "urls"}};
  return {{"base", base}, {"extra", extra}};
}

// A capability for window "main" in the local context with no remote URLs, granting the given
// references.
Capability capability_with(std::vector<std::string> permissions) {
  return {.windows = {"main"}, .local = true, .permissions = std::move(permissions)};
}

TEST(Resolve, DefaultSetsExpandIntoOtherManifestsAndScopesLandWhereTheyBelong) {
  // "base:default" expands to "allow-a" and "extra:default", and the latter to "allow-b" and
  // "urls"; with "extra:more-urls" this grants commands a and b.
  auto table = shell::acl::resolve(sample_manifests(), capability_with({"base:default", "extra:more-urls"}));
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->allowed().size(), 2u);
  EXPECT_TRUE(table->allowed().contains("plugin:base|a"));
  ASSERT_TRUE(table->allowed().contains("plugin:extra|b"));

  // A scope on a permission with commands is the commands' scope; one without commands is the plug-in's.
  const auto& b = table->allowed().find("plugin:extra|b")->second;
  ASSERT_EQ(b.size(), 1u);
  ASSERT_TRUE(b[0].scope.has_value());
  // The grant holds a key into command_scopes rather than the scope itself.
  ASSERT_TRUE(table->command_scopes().contains(*b[0].scope));
  EXPECT_EQ(table->command_scopes().at(*b[0].scope).allow, std::vector<nlohmann::json>{"b-only"});
  EXPECT_FALSE(table->allowed().find("plugin:base|a")->second[0].scope.has_value());

  const auto* scope = table->global_scope("extra");
  ASSERT_NE(scope, nullptr);
  // Allow and deny entries from two separate permissions ("urls" and "more-urls") merge into the
  // one global scope of "extra".
  EXPECT_EQ(scope->allow, std::vector<nlohmann::json>{"one"});
  EXPECT_EQ(scope->deny, std::vector<nlohmann::json>{"two"});
  // No permission in "base" is scope-only, so "base" gets no global scope.
  EXPECT_EQ(table->global_scope("base"), nullptr);
}

TEST(Resolve, OwnManifestCommandsKeepTheirBareNamesAndCorePartsTheirPluginName) {
  ManifestMap manifests;
  // Commands of "__app-acl__" keep their bare names; "core:window" is a manifest key that itself
  // contains a colon.
  manifests["__app-acl__"].permissions.emplace("allow-x", Permission{"allow-x", {"do_x"}, {}, std::nullopt});
  manifests["core:window"].permissions.emplace("allow-close", Permission{"allow-close", {"close"}, {}, {}});
  auto table =
      shell::acl::resolve(manifests, capability_with({"__app-acl__:allow-x", "core:window:allow-close"}));
  ASSERT_TRUE(table) << table.error();
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table->allowed()) keys.push_back(key);
  // "do_x" sorts before "plugin:window|close", and the core manifest's commands are keyed under
  // "window", without "core:".
  EXPECT_EQ(keys, (std::vector<std::string>{"do_x", "plugin:window|close"}));
  // begin() is the "do_x" entry; its context is local because capability_with sets local.
  EXPECT_TRUE(std::holds_alternative<LocalContext>(table->allowed().begin()->second[0].context));
}

TEST(Resolve, RefusesWhatDoesNotResolve) {
  struct ErrorCase {
    Capability capability;
    std::string error;
  };
  ManifestMap manifests = sample_manifests();
  // A manifest whose default set names itself, used for the self-inclusion case.
  manifests["loop"].default_set = PermissionSet{"default", "", {"loop:default"}};
  // Each case must fail with exactly this message: an unknown manifest, a permission absent from
  // base, a permission that exists only in another manifest, a reference with no colon, a
  // self-including set, no local and no remote context, an empty window label, and a host that is
  // only a wildcard.
  const std::vector<ErrorCase> cases = {
      {capability_with({"nowhere:default"}), "unknown permission manifest \"nowhere\""},
      {capability_with({"base:allow-z"}), "unknown permission \"base:allow-z\""},
      {capability_with({"extra:allow-a"}), "unknown permission \"extra:allow-a\""},
      {capability_with({"base"}), "invalid permission reference \"base\""},
      {capability_with({"loop:default"}), "permission set \"loop:default\" includes itself"},
      {{.windows = {"main"}, .permissions = {"base:allow-a"}}, "the capability names no execution context"},
      {{.windows = {""}, .local = true, .permissions = {"base:allow-a"}}, "invalid label pattern: empty"},
      {{.windows = {"main"}, .remote_urls = {"https://*/*"}, .permissions = {"base:allow-a"}},
       "invalid URL pattern \"https://*/*\": the host must be a name, optionally after \"*.\""},
  };
  for (const auto& c : cases) {
    const auto table = shell::acl::resolve(manifests, c.capability);
    // The expected message is printed if resolution unexpectedly succeeds.
    ASSERT_FALSE(table) << c.error;
    EXPECT_EQ(table.error(), c.error);
  }
}

TEST(UrlPatternCompile, AcceptsThePatternFormsAndRefusesTheRest) {
  // Accepted forms: a plain host, a "*." subdomain wildcard, a wildcard port, a bracketed IPv6
  // host with a port, and an explicit port with a trailing path wildcard.
  for (const auto* text : {"https://example.org/*", "https://*.example.org/*", "http://127.0.0.1:*/*",
                           "http://[::1]:8080/app", "https://example.org:8443/a*"}) {
    EXPECT_TRUE(UrlPattern::compile(text)) << text;
  }
  // Refused: no scheme, no path, a wildcard in the scheme or in the middle of the host, "*." with
  // nothing after it, a non-numeric port, user info, a wildcard not at the path's end, and an
  // unclosed IPv6 bracket.
  for (const auto* text : {"example.org/*", "https://example.org", "http*://example.org/*",
                           "https://ex*ample.org/*", "https://*./*", "https://example.org:8x/*",
                           "https://user@example.org/*", "https://example.org/*/x", "http://[::1/"}) {
    EXPECT_FALSE(UrlPattern::compile(text)) << text;
  }
}

TEST(UrlPatternMatch, ComparesSchemeHostPortAndPath) {
  struct MatchCase {
    std::string pattern;
    std::string url;
    bool matches;
  };
  // These cases show that an explicit :443 matches a URL with the https default port, that a path
  // without '*' must match exactly (a trailing slash fails) while query and fragment are ignored,
  // and that "*." needs a non-empty subdomain.
  for (const auto& c : std::vector<MatchCase>{
           {"https://example.org:8443/a*", "https://example.org:8443/abc", true},
           {"https://example.org:8443/a*", "https://example.org/abc", false},
           {"https://example.org:8443/a*", "https://example.org:8443/b", false},
           {"https://example.org:443/", "https://example.org/", true},
           {"https://example.org/app", "https://example.org/app", true},
           {"https://example.org/app", "https://example.org/app/", false},
           {"https://example.org/app", "https://example.org/app?x#y", true},
           {"http://[::1]:*/*", "http://[::1]:5000/x", true},
           {"http://[::1]:*/*", "http://[::2]:5000/x", false},
           {"https://*.example.org/*", "https://.example.org/", false},
       }) {
    SCOPED_TRACE(c.pattern + " ~ " + c.url);
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern);
    const auto page = shell::acl::parse_page_url(c.url);
    // A page URL that fails to parse counts as no match.
    EXPECT_EQ(page && pattern->matches(*page), c.matches);
  }
}

}  // namespace
