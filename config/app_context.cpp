/*
 * Builds the launcher's compiled-in configuration and package information, and from them the shell
 * context. build_app_context takes the shell part of application_configuration, the package
 * information, the window icon and the grant table from the permission data, then moves the
 * embedded page files and the page script's hash into a new shared asset table. A compiled-in text
 * that does not parse (the development URL or the version) and grants that do not resolve all end
 * in std::runtime_error.
 */
#include "app_context.h"

#include <memory>
#include <stdexcept>

#include <shell/about.h>
#include <shell/acl.h>
#include <shell/opener.h>
#include <url/url.h>

#include "permissions.h"
#include "version.h"

namespace valdrune::config {
namespace {

std::string normalised_url(const char* text) {
  // The stored text is the parser's href, its normalised form, not the literal as written.
  auto parsed = url::parse(text);
  if (!parsed) throw std::runtime_error(std::string("invalid compiled-in URL ") + text);
  return std::move(parsed->href);
}

// "valdrune.example" → "example.valdrune.launcher".
std::string application_identifier(std::string_view host) {
  std::string id;
  while (!host.empty()) {
    // Labels are taken from the right, each followed by a dot, so their order is reversed; an
    // empty host gives just "launcher".
    auto dot = host.rfind('.');
    std::string_view label = dot == std::string_view::npos ? host : host.substr(dot + 1);
    id += label;
    id += '.';
    host = dot == std::string_view::npos ? std::string_view{} : host.substr(0, dot);
  }
  return id + "launcher";
}

}  // namespace

Configuration application_configuration() {
  shell::WindowConfig main;
  main.label = "main";
  main.url = {shell::WindowUrl::Kind::app, "index.html"};
  main.title = "Valdrune \u2013 Launcher";
  main.width = 920;
  main.height = 680;
  main.center = true;
  main.create = true;
  // The chained assignment sets all four flags to true.
  main.resizable = main.maximizable = main.minimizable = main.closable = true;
  main.decorations = true;
  main.visible = true;
  main.focus = true;

  Configuration config;
  config.app.product_name = std::string(product_name);
  config.app.version = std::string(product_version);
  // VALDRUNE_GAME_HOST is a compiled-in definition; its labels, reversed, become the application
  // identifier.
  config.app.identifier = application_identifier(VALDRUNE_GAME_HOST);
  config.app.windows = {main};
  config.app.with_global_api = true;
  config.build = {"../dist", normalised_url("http://localhost:1420/")};
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  return config;
}

shell::PackageInfo package_info() {
  // product_version has to be valid SemVer; otherwise the parser's error text becomes the
  // exception's message.
  auto parsed = shell::SemVer::parse(product_version);
  if (!parsed) throw std::runtime_error(parsed.error());
  return {
      .name = std::string(product_name),
      .version = *parsed,
      .authors = std::string(product_name),
      .description = std::string(product_name) + " \u2013 " + std::string(shell::shell_name) + " Launcher",
      .package_name = "brisgard",
  };
}

shell::Context build_app_context(EmbeddedAssets assets) {
  shell::Context context;
  // Only the shell part goes into the context; the build, security and bundle settings are dropped
  // here.
  context.config = application_configuration().app;
  context.package = package_info();
  context.default_window_icon = default_window_icon();
  auto grants = resolve_permissions();
  if (!grants) throw std::runtime_error(grants.error());
  // The resolved table is moved into a shared const table that the shell checks every page call
  // against.
  context.grants = std::make_shared<const shell::acl::CommandGrantTable>(std::move(*grants));
  auto table = std::make_shared<shell::AssetTable>();
  // The paths are moved out of the assets passed by value; the compressed spans still refer to the
  // embedded bytes.
  for (auto& file : assets.files) table->files.emplace(std::move(file.path), file.compressed);
  table->csp_hashes.push_back(std::move(assets.script_csp_hash));
  context.assets = std::move(table);
  context.global_scripts = {std::string(shell::global_api_script()),
                            std::string(shell::opener::global_api_script())};
  return context;
}

}  // namespace valdrune::config
