#include "sync/update_check.h"

#include "base/file_io.h"
#include "base/text.h"
#include "sync/file_check.h"

namespace valdrune::sync {

std::string read_local_version(const DataFolders& folders) {
  auto text = read_file(folders.local_version_file());
  if (!text || !is_valid_utf8(*text)) return {};
  return std::string(trim_unicode_white_space(*text));
}

std::expected<void, std::string> write_local_version(const DataFolders& folders, std::string_view version) {
  return write_file(folders.local_version_file(), version);
}

std::expected<UpdateReport, std::string> check_updates(shell::EventSink& sink, ClientSettings settings,
                                                       const DataFolders& folders,
                                                       const HttpOptions& options) {
  emit_check_progress(sink, 0, 0);
  auto local_version = read_local_version(folders);
  auto version = fetch_version(settings.manifest_url, options);
  if (!version) return std::unexpected(version.error());
  if (!local_version.empty() && local_version == version->version) {
    emit_check_progress(sink, 1, 1);
    return make_update_report(version->version, local_version, 0, 0, version->file_count);
  }

  auto manifest = fetch_manifest(settings.manifest_url, options);
  if (!manifest) return std::unexpected(manifest.error());
  const auto& root = folders.public_cache;
  auto targets = manifest_targets(root, manifest->files);
  if (!targets) return std::unexpected(targets.error());
  (void)create_folders(root);  // a file that cannot be written there fails on its own

  SharedIndex index;
  index.index = load_hash_index(folders);
  auto results = check_files(&sink, root, manifest->files, index);
  auto needed = files_to_download(results, *targets);
  const std::uint64_t need_count = needed.size();
  std::uint64_t need_bytes = 0;
  for (auto i : needed) need_bytes += manifest->files[i].size;
  emit_check_progress(sink, manifest->files.size(), manifest->files.size());
  {
    std::lock_guard lock(index.mutex);
    save_hash_index(folders, index.index);
  }

  local_version = read_local_version(folders);
  if (need_count == 0 && local_version != manifest->version) {
    (void)write_local_version(folders, manifest->version);  // the report holds either way
    local_version = manifest->version;
  }
  return make_update_report(manifest->version, std::move(local_version), need_count, need_bytes,
                            manifest->files.size());
}

}  // namespace valdrune::sync
