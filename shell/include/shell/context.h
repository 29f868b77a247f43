// The records an application hands to the shell when it is built: configuration, package information, icon,
// permission table, embedded assets and the scripts of the global script API. Plain data, no behaviour.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window.h"

namespace shell {

namespace acl {
class CommandGrantTable;
}

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain application identifier
  std::vector<WindowConfig> windows;
  // Injects Context::global_scripts into every page (the `window.__SHELL__` object and its additions).
  bool with_global_api = false;
};

// A semantic version (major.minor.patch[-pre][+build]).
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release part without its '-', empty when none
  std::string build;  // build metadata without its '+', empty when none

  // "invalid semantic version `{}`" when the text is not one.
  static std::expected<SemVer, std::string> parse(std::string_view text);
  std::string to_string() const;
};

struct PackageInfo {
  std::string name;  // product name, reported to pages by the app plug-in
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An RGBA image, 8 bits per channel, rows top to bottom; rgba.size() == width * height * 4.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The embedded pages: absolute path ("/index.html") -> brotli-compressed bytes. The bytes are compiled-in
// data and must outlive the application. Served decompressed on app://localhost/ with a content type by
// extension.
struct AssetTable {
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
  // Content-security hash sources of the page scripts; carried for the record: this shell applies no policy.
  std::vector<std::string> csp_hashes;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  std::optional<Icon> default_window_icon;  // for windows that set no icon of their own
  // Every page call is checked against it before anything runs; required.
  std::shared_ptr<const acl::CommandGrantTable> grants;
  std::shared_ptr<const AssetTable> assets;  // required (may be empty)
  // Added, in order, at the start of every document when config.with_global_api is set; usually
  // { shell::global_api_script(), shell::opener::global_api_script() }.
  std::vector<std::string> global_scripts;
};

// The shell's global script API bundle: defines `window.__SHELL__` (app, core, dpi, event, image, menu,
// mocks, path, tray, webview, webviewWindow, window).
std::string_view global_api_script();

}  // namespace shell
