#include "sync/synchronise.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/client_turn.h"
#include "base/file_io.h"
#include "sync/download.h"
#include "sync/update_check.h"

namespace valdrune::sync {
namespace {

SyncProgress progress(std::string phase, std::uint64_t current, std::uint64_t total, std::uint64_t downloaded,
                      std::uint64_t total_bytes, float percent) {
  SyncProgress p;
  p.phase = std::move(phase);
  p.current = current;
  p.total = total;
  p.downloaded_bytes = downloaded;
  p.total_bytes = total_bytes;
  p.percent = percent;
  return p;
}

}  // namespace

std::size_t worker_count(std::size_t jobs) { return std::min(jobs, max_download_workers); }

std::string join_errors(const std::vector<std::string>& errors) {
  std::vector<std::string_view> distinct;
  for (const auto& e : errors) {
    if (std::find(distinct.begin(), distinct.end(), e) != distinct.end()) continue;
    distinct.push_back(e);
    if (distinct.size() == 5) break;
  }
  std::string joined;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (i > 0) joined += " | ";
    joined += distinct[i];
  }
  return joined;
}

void download_worker(DownloadShared shared) {
  for (;;) {
    ManifestFile job;
    {
      std::lock_guard lock(shared.jobs->mutex);
      if (shared.jobs->list.empty()) return;
      job = std::move(shared.jobs->list.back());
      shared.jobs->list.pop_back();
    }
    auto done = download_file(*shared.http_client, *shared.settings, shared.root, job);
    if (!done) {
      std::lock_guard lock(shared.errors->mutex);
      shared.errors->list.push_back(std::move(done.error()));
      continue;
    }
    record_index_entry(*shared.hash_index, job.path, job.size, job.sha256, *done);
    std::uint64_t bytes = shared.downloaded_bytes->fetch_add(job.size) + job.size;
    std::uint64_t files = shared.done_files->fetch_add(1) + 1;
    SyncProgress p;
    p.phase = "download";
    p.current = files;
    p.total = shared.total_files;
    p.path = job.path;
    p.downloaded_bytes = bytes;
    p.total_bytes = shared.total_bytes;
    p.percent =
        shared.total_bytes == 0
            ? 100.0f
            : std::min(static_cast<float>(bytes) / static_cast<float>(shared.total_bytes) * 100.0f, 100.0f);
    emit_progress(*shared.app, p);
  }
}

std::expected<UpdateReport, std::string> sync_client_files(shell::EventSink& sink, ClientSettings settings,
                                                           const DataFolders& folders,
                                                           const HttpOptions& options) {
  auto manifest = fetch_manifest(settings.manifest_url, options);
  if (!manifest) return std::unexpected(manifest.error());
  const auto& root = folders.public_cache;
  // A refused manifest changes nothing on disk: the paths are checked before the root is created.
  auto targets = manifest_targets(root, manifest->files);
  if (!targets) return std::unexpected(targets.error());
  auto turn = wait_for_turn(folders.client, ClientWork::files);
  (void)create_folders(root);  // a file that cannot be written there fails on its own

  auto index = std::make_shared<SharedIndex>();
  index->index = load_hash_index(folders);
  emit_progress(sink, progress("check", 0, manifest->files.size(), 0, 0, 0.0f));
  auto results = check_files(nullptr, root, manifest->files, *index);

  auto jobs = std::make_shared<DownloadShared::Jobs>();
  std::uint64_t total_bytes = 0;
  // One job per file: two jobs for one file would share its temporary file and undo each other's move.
  for (auto i : files_to_download(results, *targets)) {
    jobs->list.push_back(manifest->files[i]);
    total_bytes += manifest->files[i].size;
  }
  const std::uint64_t m = jobs->list.size();
  {
    std::lock_guard lock(index->mutex);
    save_hash_index(folders, index->index);
  }
  emit_progress(sink, progress("start", 0, m, 0, total_bytes, 0.0f));

  std::uint64_t downloaded = 0;
  if (m > 0) {
    auto client = build_http_client(options);
    if (!client) return std::unexpected(client.error());
    DownloadShared shared{
        .jobs = jobs,
        .http_client = *client,
        .settings = std::make_shared<const ClientSettings>(settings),
        .root = root,
        .hash_index = index,
        .downloaded_bytes = std::make_shared<std::atomic<std::uint64_t>>(0),
        .done_files = std::make_shared<std::atomic<std::uint64_t>>(0),
        .errors = std::make_shared<DownloadShared::Errors>(),
        .total_bytes = total_bytes,
        .total_files = m,
        .app = &sink,
    };
    std::vector<std::thread> workers;
    std::string start_failure;
    for (std::size_t i = 0; i < worker_count(m); ++i) {
      try {
        workers.emplace_back(download_worker, shared);
      } catch (const std::system_error& e) {
        start_failure = e.what();  // those started finish the list on their own
        break;
      }
    }
    for (auto& w : workers) w.join();
    if (!start_failure.empty()) return std::unexpected("download worker failed to start: " + start_failure);
    {
      std::lock_guard lock(index->mutex);
      save_hash_index(folders, index->index);
    }
    std::vector<std::string> errors;
    {
      std::lock_guard lock(shared.errors->mutex);
      errors = std::move(shared.errors->list);
    }
    if (!errors.empty()) return std::unexpected(join_errors(errors));
    downloaded = shared.downloaded_bytes->load();
  }

  if (auto written = write_local_version(folders, manifest->version); !written)
    return std::unexpected(written.error());
  if (m > 0)
    emit_progress(sink, progress("done", m, m, downloaded, total_bytes, 100.0f));
  else
    emit_progress(sink, progress("done", 0, 0, 0, 0, 100.0f));
  return make_update_report(manifest->version, manifest->version, 0, 0, manifest->files.size());
}

}  // namespace valdrune::sync
