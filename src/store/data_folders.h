// Where the launcher keeps its files, as paths. Nothing here creates a folder: start-up finds the folders
// once (find_data_folders) and hands them down, and whoever writes into one creates it when it needs it.
#pragma once

#include <filesystem>
#include <utility>

namespace valdrune {

struct DataFolders {
  // <local application data>/Valdrune/client and its cache/public.
  static DataFolders below(const std::filesystem::path& local_app_data) {
    auto client = local_app_data / "Valdrune" / "client";
    auto public_cache = client / "cache" / "public";
    return {std::move(client), std::move(public_cache)};
  }

  std::filesystem::path client;        // settings.json, hash_index.json
  std::filesystem::path public_cache;  // the download root, served by the local asset server

  std::filesystem::path hash_index_file() const { return client / "hash_index.json"; }
  std::filesystem::path local_version_file() const {
    return public_cache.parent_path() / "local_version.txt";
  }
};

}  // namespace valdrune
