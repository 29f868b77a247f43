/*
 * Decides which manifest files need downloading. Each target's size is compared first, then a
 * cached size, mtime and digest entry in the hash index, and only when that misses is the file
 * itself hashed with SHA-256. check_files runs file_needs_download over all files in parallel on a
 * tbb pool, sharing one SharedIndex: lookups hold its lock shared, inserts hold it alone.
 * files_to_download folds the results onto each path's first manifest entry. record_index_entry
 * stores the entry of a file just written, so a later check can match it without hashing.
 */
#include "sync/file_check.h"

#include <fmt/format.h>
#include <atomic>
#include <memory>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "base/file_io.h"
#include "base/text.h"
#include "sync/report.h"
#include "sync/sha256.h"

namespace valdrune::sync {
namespace {

constexpr std::size_t hash_block = 131072;

}  // namespace

HashIndex load_hash_index(const DataFolders& folders) {
  auto text = read_file(folders.hash_index_file());
  // The JSON reader refuses text that is not UTF-8: bytes above ASCII only stand in its strings, which it
  // checks.
  if (!text) return {};
  // An index that does not parse is dropped whole, so the next check hashes every file of the
  // right size.
  auto index = parse_hash_index(*text);
  if (!index) return {};
  return std::move(*index);
}

void save_hash_index(const DataFolders& folders, const HashIndex& index) {
  (void)write_file(folders.hash_index_file(),
                   hash_index_to_json(index));  // an index that cannot be written is not saved
}

namespace {

// Whole seconds since the epoch; 0 for a time before it.
std::int64_t seconds_or_zero(const FileInfo& info) {
  return info.modified_seconds < 0 ? 0 : info.modified_seconds;
}

}  // namespace

std::int64_t modification_seconds(const std::filesystem::path& path) {
  auto info = file_info(path);
  return info ? seconds_or_zero(*info) : 0;
}

std::string file_sha256(const std::filesystem::path& path) {
  auto file = File::open_for_reading(path);
  if (!file) return {};
  Sha256 sha;
  auto buffer = std::make_unique<char[]>(hash_block);
  for (;;) {
    auto n = file->read_some(buffer.get(), hash_block);
    // A read error gives an empty digest, which file_needs_download takes as needing a download,
    // never as a match.
    if (!n) return {};
    if (*n == 0) break;
    sha.update(buffer.get(), *n);
  }
  return sha.hex_digest();
}

bool file_needs_download(const std::filesystem::path& root, const ManifestFile& file, SharedIndex& index) {
  auto target = target_path(root, file.path);
  if (!target) return true;
  auto info = file_info(*target);
  if (!info || info->kind != FileKind::regular) return true;
  auto length = info->size;
  // A size mismatch decides at once, before any lookup or hashing.
  if (length != file.size) return true;
  std::int64_t mtime = seconds_or_zero(*info);
  {
    std::shared_lock lock(index.mutex);
    // The const lookup, which changes nothing: the other threads make theirs at the same time.
    const HashIndexEntry* held = std::as_const(index.index.entries).find(file.path);
    // A cached entry counts only while the file's size and mtime are unchanged, so any rewrite of
    // the file forces a fresh hash.
    if (held != nullptr && held->size == length && held->mtime == mtime &&
        same_digest(held->sha256, file.sha256))
      return false;
  }
  auto digest = file_sha256(*target);
  if (digest.empty()) return true;
  {
    std::lock_guard lock(index.mutex);
    // The digest is stored even when it differs from the manifest's, so an unchanged file is not
    // hashed again next time.
    index.index.entries.insert_or_assign(file.path, HashIndexEntry{length, mtime, digest});
  }
  return !same_digest(digest, file.sha256);
}

std::vector<FileCheck> check_files(shell::EventSink* sink, const std::filesystem::path& root,
                                   const std::vector<ManifestFile>& files, SharedIndex& index) {
  const std::uint64_t n = files.size();
  std::vector<FileCheck> results(files.size());
  // With 1000 files the step is 20; with fewer than 100 files it is 1, so every file may report.
  const std::uint64_t step = std::max<std::uint64_t>(n / 50, 1);
  std::atomic<std::uint64_t> checked_files{0};
  std::atomic<std::uint64_t> last_emitted{0};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files.size()), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      results[i] = {file_needs_download(root, files[i], index), files[i].size};
      if (sink == nullptr) continue;
      std::uint64_t done = checked_files.fetch_add(1) + 1;
      std::uint64_t seen = last_emitted.load();
      bool exchanged = false;
      // Only the thread whose compare-exchange succeeds claims a given advance, so two threads
      // never emit the same mark; the final count always emits.
      if (done == n || done == 1 || done >= seen + step)
        exchanged = last_emitted.compare_exchange_strong(seen, done);
      if (done == n || exchanged) emit_check_progress(*sink, done, n);
    }
  });
  return results;
}

std::vector<std::size_t> files_to_download(const std::vector<FileCheck>& results,
                                           const std::vector<std::size_t>& first) {
  // first maps each entry to the first entry naming the same path, so duplicates download once:
  // with first {0,1,0} and only entry 2 needed, jobs is {0}.
  std::vector<bool> needed(results.size(), false);
  for (std::size_t i = 0; i < results.size(); ++i)
    if (results[i].needs_download) needed[first[i]] = true;
  std::vector<std::size_t> jobs;
  for (std::size_t i = 0; i < results.size(); ++i)
    if (needed[i]) jobs.push_back(i);
  return jobs;
}

void record_index_entry(SharedIndex& index, const std::string& manifest_path, std::uint64_t size,
                        std::string_view sha256, const std::filesystem::path& local_path) {
  // The file is read before the lock is taken, keeping file system access outside it.
  auto mtime = modification_seconds(local_path);
  std::lock_guard lock(index.mutex);
  index.index.entries.insert_or_assign(manifest_path, HashIndexEntry{size, mtime, sha256});
}

}  // namespace valdrune::sync
