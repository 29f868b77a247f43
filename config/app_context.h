// The launcher's compiled-in application context: configuration, package information, window icon, permission
// tables, the embedded launcher page and the scripts of the shell's global API.
#pragma once

#include <string>
#include <vector>

#include <shell/context.h>

#include "embedded_assets.h"

namespace valdrune::config {

// Settings that only the build and development tooling read; the shipped program never loads a page from
// them.
struct BuildSettings {
  std::string frontend_dist;    // where the launcher page is built
  std::string development_url;  // a development build's page server, normalised
};

// What the installer builder reads; the running program does not.
struct BundleSettings {
  std::vector<std::string> icons;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;  // none: the page's web fonts must load
};

// The whole configuration record; its shell part goes into the context.
struct Configuration {
  shell::AppConfig app;
  BuildSettings build;
  SecuritySettings security;
  BundleSettings bundle;
};

// Throws std::runtime_error when a compiled-in text does not parse (a defect of the build).
Configuration application_configuration();
shell::PackageInfo package_info();
shell::Icon default_window_icon();

// Called once, on the context thread. Throws when the context cannot be built.
shell::Context build_app_context(EmbeddedAssets assets);

}  // namespace valdrune::config
