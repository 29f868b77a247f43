// Where the launcher keeps its files, and the settings file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "settings/settings.h"
#include "store/data_folders.h"

namespace valdrune {

// The folders below the system's local application data, without creating them; asked once, at start-up.
DataFolders find_data_folders();
// The client data folder, created with its parents (failures ignored).
std::filesystem::path client_data_dir(const DataFolders& folders);
// The public cache folder, created with its parents (failures ignored).
std::filesystem::path public_cache_dir(const DataFolders& folders);

// The settings of settings.json; the defaults (also written back) when the file is missing or unusable.
ClientSettings load_settings(const DataFolders& folders);
std::expected<void, std::string> save_settings(const DataFolders& folders, const ClientSettings& settings);

// Replaces the old local development addresses by the defaults; true when something was replaced.
bool migrate_development_urls(ClientSettings& settings);

}  // namespace valdrune
