#include "store/settings_store.h"

#include <array>
#include <string_view>

#include "base/client_turn.h"
#include "base/file_io.h"
#include "base/text.h"
#include "store/local_app_data.h"

namespace valdrune {
namespace {

std::filesystem::path settings_path(const DataFolders& folders) { return folders.client / "settings.json"; }

// The file form of any settings a player keeps is a few hundred bytes with its two addresses: a larger file
// is no settings file, and reading one of any size would let it take start-up's memory.
constexpr std::size_t settings_file_limit = 1 << 20;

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

// The save itself, by one that holds the settings turn, or found no lock file to take it with.
std::expected<void, std::string> save_in_turn(const DataFolders& folders, const ClientSettings& settings,
                                              bool turn_held) {
  auto path = settings_path(folders);
  if (auto made = create_folders(path.parent_path()); !made) return made;
  auto text = settings_to_pretty_json(settings);
  // Start-up would refuse it: the player keeps the file that still loads.
  if (text.size() > settings_file_limit) return std::unexpected(OsError::file_too_large().text);
  // Only in turn is there no other save under way whose temporary file this would remove.
  if (turn_held) remove_left_temporaries(path);
  return write_file_replacing(path, text, {.byte = ' ', .up_to = settings_file_limit});
}

ClientSettings defaults_written_back(const DataFolders& folders, bool turn_held) {
  auto defaults = default_settings();
  (void)save_in_turn(folders, defaults, turn_held);  // the defaults work without the file
  return defaults;
}

}  // namespace

DataFolders find_data_folders() { return DataFolders::below(local_app_data_dir()); }

std::filesystem::path client_data_dir(const DataFolders& folders) {
  (void)create_folders(folders.client);  // whoever opens a file there meets the failure
  return folders.client;
}

std::filesystem::path public_cache_dir(const DataFolders& folders) {
  (void)create_folders(folders.public_cache);
  return folders.public_cache;
}

bool migrate_development_urls(ClientSettings& settings) {
  bool game = replace_if_listed(settings.game_url, development_game_urls, default_game_url());
  bool manifest = replace_if_listed(settings.manifest_url, development_manifest_urls, default_manifest_url());
  return game || manifest;
}

ClientSettings load_settings(const DataFolders& folders) {
  // In turn, the file is never read while another launcher rewrites it in place.
  auto turn = wait_for_turn(client_data_dir(folders), ClientWork::settings);
  auto text = read_file(settings_path(folders), settings_file_limit);
  if (!text || !is_valid_utf8(*text)) return defaults_written_back(folders, turn.has_value());
  auto settings = parse_settings(*text);
  if (!settings) return defaults_written_back(folders, turn.has_value());
  if (migrate_development_urls(*settings))
    (void)save_in_turn(folders, *settings, turn.has_value());  // the migrated values hold for this run
  return *settings;
}

std::expected<void, std::string> save_settings(const DataFolders& folders, const ClientSettings& settings) {
  auto turn = wait_for_turn(client_data_dir(folders), ClientWork::settings);
  return save_in_turn(folders, settings, turn.has_value());
}

}  // namespace valdrune
