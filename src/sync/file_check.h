// Where a manifest file lives on disk, whether it needs downloading, and the hash index that spares
// hashing unchanged files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/data_folders.h"
#include "sync/manifest_paths.h"
#include "sync/records.h"

namespace shell {
class EventSink;
}

namespace valdrune::sync {

// The in-memory index and its lock; shared by the check's pool threads and the download workers.
struct SharedIndex {
  // Shared by the lookups of the check's threads, which a warm check makes for every file; taken alone to
  // change the index.
  std::shared_mutex mutex;
  HashIndex index;
};

struct FileCheck {
  bool needs_download = false;
  std::uint64_t size = 0;  // the manifest's size
  bool operator==(const FileCheck&) const = default;
};

// hash_index.json of the client data folder; empty when missing, unreadable, not UTF-8 or invalid.
HashIndex load_hash_index(const DataFolders& folders);
// The caller holds the index lock; failures are ignored.
void save_hash_index(const DataFolders& folders, const HashIndex& index);

// Whole seconds since the epoch; 0 when unreadable or before the epoch.
std::int64_t modification_seconds(const std::filesystem::path& path);
// SHA-256 of a whole file in 128 KiB blocks, lower-case hex; empty on a failure to open or read.
std::string file_sha256(const std::filesystem::path& path);

bool file_needs_download(const std::filesystem::path& root, const ManifestFile& file, SharedIndex& index);

// One result per file, in manifest order. With a sink, the throttled "check" progress events.
std::vector<FileCheck> check_files(shell::EventSink* sink, const std::filesystem::path& root,
                                   const std::vector<ManifestFile>& files, SharedIndex& index);

// The positions of the files to download, in manifest order: for each file named by the manifest (`first` as
// manifest_targets gives it), its first entry, when the check of any entry naming it found it needed.
std::vector<std::size_t> files_to_download(const std::vector<FileCheck>& results,
                                           const std::vector<std::size_t>& first);

void record_index_entry(SharedIndex& index, const std::string& manifest_path, std::uint64_t size,
                        std::string_view sha256, const std::filesystem::path& local_path);

}  // namespace valdrune::sync
