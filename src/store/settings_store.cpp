#include "store/settings_store.h"

#include <array>
#include <string_view>

#include "base/file_io.h"
#include "base/text.h"
#include "store/local_app_data.h"

namespace valdrune {
namespace {

std::filesystem::path settings_path() { return client_data_dir() / "settings.json"; }

constexpr std::array<std::string_view, 6> development_game_urls{
    "http://127.0.0.1:8080/index.php",
    "http://localhost:8080/index.php",
    "http://127.0.0.1:8080/public/index.php",
    "http://localhost:8080/public/index.php",
    "http://127.0.0.1:8080/public/index.php?page=lager",
    "http://localhost:8080/public/index.php?page=lager",
};

constexpr std::array<std::string_view, 2> development_manifest_urls{
    "http://127.0.0.1:8080/public/api/client_manifest.php",
    "http://localhost:8080/public/api/client_manifest.php",
};

template <std::size_t N>
bool replace_if_listed(std::string& url, const std::array<std::string_view, N>& listed,
                       std::string replacement) {
  auto trimmed = trim_unicode_white_space(url);
  for (auto candidate : listed) {
    if (trimmed == candidate) {
      url = std::move(replacement);
      return true;
    }
  }
  return false;
}

ClientSettings defaults_written_back() {
  auto defaults = default_settings();
  (void)save_settings(defaults);  // the defaults work without the file
  return defaults;
}

}  // namespace

DataFolders data_folders() {
  auto client = local_app_data_dir() / "Valdrune" / "client";
  auto public_cache = client / "cache" / "public";
  return {std::move(client), std::move(public_cache)};
}

std::filesystem::path client_data_dir() {
  auto dir = data_folders().client;
  (void)create_folders(dir);  // whoever opens a file there meets the failure
  return dir;
}

std::filesystem::path public_cache_dir() {
  auto dir = data_folders().public_cache;
  (void)create_folders(dir);
  return dir;
}

bool migrate_development_urls(ClientSettings& settings) {
  bool game = replace_if_listed(settings.game_url, development_game_urls, default_game_url());
  bool manifest = replace_if_listed(settings.manifest_url, development_manifest_urls, default_manifest_url());
  return game || manifest;
}

ClientSettings load_settings() {
  auto text = read_file(settings_path());
  if (!text || !is_valid_utf8(*text)) return defaults_written_back();
  auto settings = parse_settings(*text);
  if (!settings) return defaults_written_back();
  if (migrate_development_urls(*settings))
    (void)save_settings(*settings);  // the migrated values hold for this run
  return *settings;
}

std::expected<void, std::string> save_settings(const ClientSettings& settings) {
  auto path = settings_path();
  if (auto made = create_folders(path.parent_path()); !made) return made;
  return write_file_replacing(path, settings_to_pretty_json(settings));
}

}  // namespace valdrune
