// Where the launcher keeps its files, as paths. Nothing here creates a folder: the settings store finds the
// folders, and whoever writes into one creates it when it needs it.
#pragma once

#include <filesystem>

namespace valdrune {

struct DataFolders {
  std::filesystem::path client;        // settings.json, hash_index.json
  std::filesystem::path public_cache;  // the download root, served by the local asset server

  std::filesystem::path hash_index_file() const { return client / "hash_index.json"; }
  std::filesystem::path local_version_file() const {
    return public_cache.parent_path() / "local_version.txt";
  }
};

}  // namespace valdrune
