// "plugin:path|…": path text operations and the user's well-known folders.
#include <fmt/format.h>

#include "gtk/gtk_app.h"
#include "src/path_ops.h"

namespace shell::detail {
namespace {

// Wraps a one-path operation: reads "path" as a string, rejects when that fails, and resolves with
// fn's JSON result.
PluginCommand on_path(std::function<nlohmann::json(const std::string&)> fn) {
  return {[fn = std::move(fn)](Invoke& invoke) {
    auto path = invoke.arg<std::string>("path", read_string);
    if (!path) return invoke.reject(path.error());
    invoke.resolve(fn(*path));
  }};
}

// The same wrapper for operations over the "paths" list, which fn receives as a span.
PluginCommand on_paths(std::function<std::string(std::span<const std::string>)> fn) {
  return {[fn = std::move(fn)](Invoke& invoke) {
    auto paths = invoke.arg<std::vector<std::string>>("paths", read_strings);
    if (!paths) return invoke.reject(paths.error());
    invoke.resolve(fn(*paths));
  }};
}

// Maps a base-directory name to a folder; unknown names and special folders the user has not set
// give nullopt.
std::optional<std::string> base_directory(std::string_view name, const std::string& identifier) {
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    const char* dir = g_get_user_special_dir(d);
    // g_get_user_special_dir returns null when no such folder is configured.
    return dir ? std::optional<std::string>(dir) : std::nullopt;
  };
  // Appends the identifier: a data dir of /home/u/.local/share and identifier demo.app give
  // /home/u/.local/share/demo.app.
  auto in = [&](const char* root) { return fmt::format("{}/{}", root, identifier); };
  if (name == "Home") return g_get_home_dir();
  if (name == "Temp") return g_get_tmp_dir();
  // Data and LocalData name the same folder, as do AppData and AppLocalData below.
  if (name == "Data" || name == "LocalData") return g_get_user_data_dir();
  if (name == "Config") return g_get_user_config_dir();
  if (name == "Cache") return g_get_user_cache_dir();
  if (name == "Runtime") return g_get_user_runtime_dir();
  if (name == "AppData" || name == "AppLocalData") return in(g_get_user_data_dir());
  if (name == "AppConfig") return in(g_get_user_config_dir());
  if (name == "AppCache") return in(g_get_user_cache_dir());
  // With the same values as above, AppLog is /home/u/.local/share/demo.app/logs.
  if (name == "AppLog") return in(g_get_user_data_dir()) + "/logs";
  if (name == "Desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "Document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "Download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "Audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "Picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "Public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "Template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "Video") return special(G_USER_DIRECTORY_VIDEOS);
  return std::nullopt;
}

}  // namespace

Plugin path_plugin(GtkApp& core) {
  Plugin p{"path", "", {}};
  p.commands["basename"] = {[](Invoke& invoke) {
    auto path = invoke.arg<std::string>("path", read_string);
    if (!path) return invoke.reject(path.error());
    // ext is optional; when it is absent, basename receives nullopt.
    auto ext = invoke.optional_arg<std::string>("ext", read_string);
    if (!ext) return invoke.reject(ext.error());
    invoke.resolve(path_ops::basename(*path, *ext));
  }};
  p.commands["dirname"] = on_path([](const std::string& p) { return path_ops::dirname(p); });
  p.commands["extname"] = on_path([](const std::string& p) { return path_ops::extname(p); });
  p.commands["is_absolute"] = on_path([](const std::string& p) { return path_ops::is_absolute(p); });
  p.commands["normalize"] = on_path([](const std::string& p) { return path_ops::normalize(p); });
  p.commands["join"] = on_paths([](std::span<const std::string> p) { return path_ops::join(p); });
  p.commands["resolve"] = on_paths([](std::span<const std::string> p) { return path_ops::resolve(p); });
  p.commands["resolve_directory"] = {[&core](Invoke& invoke) {
    auto directory = invoke.arg<std::string>("directory", read_string);
    if (!directory) return invoke.reject(directory.error());
    auto path = invoke.optional_arg<std::string>("path", read_string);
    if (!path) return invoke.reject(path.error());
    // The identifier comes from the application's configuration, not from the page.
    auto base = base_directory(*directory, core.context.config.identifier);
    // Unknown names and unset special folders both end in this rejection.
    if (!base) return invoke.reject(fmt::format("unknown base directory `{}`", *directory));
    std::vector<std::string> parts{*base};
    // Without "path", the base folder alone goes through join.
    if (*path) parts.push_back(**path);
    invoke.resolve(path_ops::join(parts));
  }};
  return p;
}

}  // namespace shell::detail
