// Where the launcher keeps its files, and the settings file.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "settings/settings.h"
#include "store/data_folders.h"

namespace valdrune {

// <local application data>/Valdrune/client and its cache/public, without creating them.
DataFolders data_folders();
// <local application data>/Valdrune/client, created with its parents (failures ignored).
std::filesystem::path client_data_dir();
// client_data_dir()/cache/public, created with its parents (failures ignored).
std::filesystem::path public_cache_dir();

// The settings of settings.json; the defaults (also written back) when the file is missing or unusable.
ClientSettings load_settings();
std::expected<void, std::string> save_settings(const ClientSettings& settings);

// Replaces the old local development addresses by the defaults; true when something was replaced.
bool migrate_development_urls(ClientSettings& settings);

}  // namespace valdrune
