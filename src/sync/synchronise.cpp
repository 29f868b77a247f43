/*
 * Runs a whole synchronisation. It plans the work, lets a pool of threads pull files from one
 * shared list and download them, records each verified file in the hash index, saves the index and
 * then writes the local version. The workers share a DownloadShared: the job and error lists sit
 * behind mutexes and the byte and file counters are atomics. One failed file does not stop the
 * others. All errors are collected and returned together as one text once every worker has
 * finished.
 */
#include "sync/synchronise.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "sync/download.h"
#include "sync/plan.h"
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

// Never more threads than files; with m above zero this is at least one.
std::size_t worker_count(std::size_t jobs) { return std::min(jobs, max_download_workers); }

// Keeps the distinct errors in their first order, at most five, joined by " | ". For example,
// {"a", "b", "a"} gives "a | b". The views point into errors, which outlives them.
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

// Taken by value: the copies share the lists, counters and index through their shared pointers.
void download_worker(DownloadShared shared) {
  for (;;) {
    ManifestFile job;
    {
      std::lock_guard lock(shared.jobs->mutex);
      if (shared.jobs->list.empty()) return;
      // Takes from the back under the lock, so no two workers get the same file; the files are
      // therefore taken in reverse manifest order.
      job = std::move(shared.jobs->list.back());
      shared.jobs->list.pop_back();
    }
    auto done = download_file(*shared.http_client, shared.manifest_url, shared.root, job);
    // A failed file gets no index entry and adds nothing to the counters; the worker goes on with
    // the next job.
    if (!done) {
      std::lock_guard lock(shared.errors->mutex);
      shared.errors->list.push_back(std::move(done.error()));
      continue;
    }
    record_index_entry(*shared.hash_index, job.path, job.size, job.sha256, *done);
    // fetch_add returns the earlier value, so adding this job's size gives the total that includes
    // it.
    std::uint64_t bytes = shared.downloaded_bytes->fetch_add(job.size) + job.size;
    std::uint64_t files = shared.done_files->fetch_add(1) + 1;
    SyncProgress p;
    p.phase = "download";
    p.current = files;
    p.total = shared.total_files;
    p.path = job.path;
    p.downloaded_bytes = bytes;
    p.total_bytes = shared.total_bytes;
    // Clamped to 100, and total 0 gives 100 rather than dividing by zero.
    p.percent =
        shared.total_bytes == 0
            ? 100.0f
            : std::min(static_cast<float>(bytes) / static_cast<float>(shared.total_bytes) * 100.0f, 100.0f);
    emit_progress(*shared.app, p);
  }
}

std::expected<UpdateReport, std::string> sync_client_files(shell::EventSink& sink,
                                                           std::string_view manifest_url,
                                                           const DataFolders& folders,
                                                           const HttpOptions& options) {
  auto plan = plan_sync(sink, manifest_url, folders, options, CheckProgress::at_start);
  if (!plan) return std::unexpected(plan.error());
  const auto& manifest = plan->manifest;
  const auto& index = plan->index;
  const std::uint64_t total_bytes = plan->fetch_bytes;
  auto jobs = std::make_shared<DownloadShared::Jobs>();
  // Only the job list is moved out: the plan, with its turn at the client files and its index,
  // stays alive until this function returns.
  jobs->list = std::move(plan->to_fetch);
  const std::uint64_t m = jobs->list.size();
  emit_progress(sink, progress("start", 0, m, 0, total_bytes, 0.0f));

  std::uint64_t downloaded = 0;
  if (m > 0) {
    // An HTTP client is built only when there is something to download.
    auto client = build_http_client(options);
    if (!client) return std::unexpected(client.error());
    DownloadShared shared{
        .jobs = jobs,
        .http_client = *client,
        .manifest_url = std::string(manifest_url),
        .root = folders.public_cache,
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
    // Every worker is joined before the index and the error list they write are read.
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
    // Any download error returns before the local version is written, so the client is not marked
    // as current.
    if (!errors.empty()) return std::unexpected(join_errors(errors));
    downloaded = shared.downloaded_bytes->load();
  }

  if (auto written = write_local_version(folders, manifest.version); !written)
    return std::unexpected(written.error());
  if (m > 0)
    emit_progress(sink, progress("done", m, m, downloaded, total_bytes, 100.0f));
  else
    emit_progress(sink, progress("done", 0, 0, 0, 0, 100.0f));
  // Both versions are the manifest's and nothing is missing, so a non-empty version reports
  // up_to_date.
  return make_update_report(manifest.version, manifest.version, 0, 0, manifest.files.size());
}

}  // namespace valdrune::sync
