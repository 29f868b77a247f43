// The link-opener plug-in: URLs and paths to the system's default handler (GIO), items revealed in the file
// manager (its D-Bus interface, else the folder's default handler).
#include <filesystem>

#include <fmt/format.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "shell/acl_manifest.h"
#include "shell/invoke.h"
#include "shell/opener.h"
#include "src/glob.h"
#include "src/page_scripts.h"

namespace shell::opener {
namespace {

// True when an allow entry of the opener's global scope admits the value under `field` and no deny entry
// refuses it. Entries are objects such as {"url": "https://*"}.
bool in_scope(const acl::CommandGrantTable& grants, const char* field, std::string_view value) {
  // With no opener scope in the grants, every value is refused.
  const auto* scope = grants.global_scope("opener");
  if (!scope) return false;
  auto matches = [&](const nlohmann::json& entry) {
    // Entries that are not objects, lack the field, or hold a non-string value match nothing.
    auto it = entry.is_object() ? entry.find(field) : entry.end();
    return it != entry.end() && it->is_string() && glob_match(it->get_ref<const std::string&>(), value);
  };
  // At least one allow entry must match, and a single matching deny entry overrides it; an empty
  // allow list therefore admits nothing.
  return std::ranges::any_of(scope->allow, matches) && std::ranges::none_of(scope->deny, matches);
}

// Opens the target with the system's default handler, or with the installed application whose desktop id
// the page named (e.g. "firefox" or "firefox.desktop"): pages choose among applications, never run a program.
std::expected<void, std::string> launch(const std::string& target, const std::optional<std::string>& app) {
  GError* error = nullptr;
  bool ok;
  if (app) {
    // The suffix is appended only when it is missing, so both spellings resolve to the same
    // desktop id.
    auto id = app->ends_with(".desktop") ? *app : *app + ".desktop";
    auto* info = g_desktop_app_info_new(id.c_str());
    if (!info) return std::unexpected(fmt::format("failed to open {}: unknown application {}", target, *app));
    // A one-element GList is built on the stack around target's buffer; GIO only reads it during
    // the launch call.
    GList uris{const_cast<char*>(target.c_str()), nullptr, nullptr};
    ok = g_app_info_launch_uris(G_APP_INFO(info), &uris, nullptr, &error);
    g_object_unref(info);
  } else {
    // Without an application, GIO picks the handler registered for the URI's scheme.
    ok = g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error);
  }
  if (ok) return {};
  // The launch can fail without setting error, so a fallback text is used.
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return std::unexpected(fmt::format("failed to open {}: {}", target, text));
}

std::string file_uri(const std::string& path) {
  auto* file = g_file_new_for_path(path.c_str());
  // g_file_get_uri turns the path into an escaped file URI; the string and the GFile are both
  // released before returning.
  char* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  g_object_unref(file);
  return out;
}

std::expected<std::vector<std::string>, std::string> read_paths(const nlohmann::json& value) {
  // Only an empty array is refused here; read_strings decides on non-arrays and non-string
  // elements.
  if (value.is_array() && value.empty())
    return std::unexpected("invalid type: expected a non-empty sequence");
  return read_strings(value);
}

std::expected<void, std::string> reveal(const std::vector<std::string>& paths) {
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    std::error_code ec;
    // Relative paths resolve against the process's current directory.
    auto absolute = std::filesystem::absolute(p, ec);
    // A single missing path fails the whole call before anything is shown.
    if (ec || !std::filesystem::exists(absolute, ec))
      return std::unexpected(fmt::format("path not found: {}", p));
    uris.push_back(file_uri(absolute.string()));
  }
  GError* error = nullptr;
  // Without a session bus, the call falls through to the folder fallback below.
  if (auto* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    auto* builder = g_variant_builder_new(G_VARIANT_TYPE("as"));
    for (const auto& uri : uris) g_variant_builder_add(builder, "s", uri.c_str());
    // ShowItems takes the array of URIs and a startup id, passed empty here; the call blocks for
    // up to 5000 ms.
    auto* result = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", builder, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    g_variant_builder_unref(builder);
    g_object_unref(bus);
    // The D-Bus error is discarded: any failure, a timeout included, takes the fallback below.
    g_clear_error(&error);
    if (result) {
      g_variant_unref(result);
      return {};
    }
  }
  // No file manager on the bus: open the first item's folder instead.
  return launch(file_uri(std::filesystem::absolute(paths.front()).parent_path().string()), std::nullopt);
}

void answer(Invoke& invoke, const std::expected<void, std::string>& done) {
  // Success resolves with JSON null; failure rejects with the error text.
  if (done) return invoke.resolve(nullptr);
  invoke.reject(done.error());
}

}  // namespace

Plugin plugin() {
  Plugin p{"opener", std::string(scripts::opener_links), {}};
  p.commands["open_url"] = {[](Invoke& invoke) {
                              auto url = invoke.arg<std::string>("url", read_string);
                              if (!url) return invoke.reject(url.error());
                              auto with = invoke.optional_arg<std::string>("with", read_string);
                              if (!with) return invoke.reject(with.error());
                              // The scope is checked against the url text exactly as the page sent
                              // it, before anything is launched.
                              if (!in_scope(invoke.app().grants(), "url", *url)) {
                                return invoke.reject(fmt::format("Not allowed to open url {}", *url));
                              }
                              answer(invoke, launch(*url, *with));
                            },
                            false};
  p.commands["open_path"] = {[](Invoke& invoke) {
                               auto path = invoke.arg<std::string>("path", read_string);
                               if (!path) return invoke.reject(path.error());
                               auto with = invoke.optional_arg<std::string>("with", read_string);
                               if (!with) return invoke.reject(with.error());
                               // The path text as given is checked, not its absolute or normalized
                               // form; only after that does it become a file URI.
                               if (!in_scope(invoke.app().grants(), "path", *path)) {
                                 return invoke.reject(fmt::format("Not allowed to open path {}", *path));
                               }
                               answer(invoke, launch(file_uri(*path), *with));
                             },
                             false};
  p.commands["reveal_item_in_dir"] = {[](Invoke& invoke) {
                                        auto paths =
                                            invoke.arg<std::vector<std::string>>("paths", read_paths);
                                        // paths must be a non-empty list of strings, and every
                                        // item must exist, or the call is rejected.
                                        if (!paths) return invoke.reject(paths.error());
                                        answer(invoke, reveal(*paths));
                                      },
                                      false};
  return p;
}

}  // namespace shell::opener
