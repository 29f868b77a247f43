#include "sync/plan.h"

#include "base/client_turn.h"
#include "sync/report.h"

namespace valdrune::sync {

std::expected<SyncPlan, std::string> plan_sync(shell::EventSink& sink, std::string_view manifest_url,
                                               const DataFolders& folders, const HttpOptions& options,
                                               CheckProgress progress) {
  auto manifest = fetch_manifest(manifest_url, options);
  if (!manifest) return std::unexpected(manifest.error());
  const auto& root = folders.public_cache;
  auto targets = manifest_targets(root, manifest->files);
  if (!targets) return std::unexpected(targets.error());

  SyncPlan plan;
  plan.turn = wait_for_turn(folders.client, ClientWork::files);
  (void)create_folders(root);  // a file that cannot be written there fails on its own
  plan.index = std::make_shared<SharedIndex>();
  plan.index->index = load_hash_index(folders);
  const std::uint64_t n = manifest->files.size();
  if (progress == CheckProgress::at_start) {
    SyncProgress opening;
    opening.phase = "check";
    opening.total = n;
    emit_progress(sink, opening);
  }
  auto results =
      check_files(progress == CheckProgress::per_file ? &sink : nullptr, root, manifest->files, *plan.index);
  // One entry per file: two downloads of one file would share its temporary file and undo each other's move.
  for (auto i : files_to_download(results, *targets)) {
    plan.to_fetch.push_back(manifest->files[i]);
    plan.fetch_bytes += manifest->files[i].size;
  }
  if (progress == CheckProgress::per_file) emit_check_progress(sink, n, n);
  {
    std::lock_guard lock(plan.index->mutex);
    save_hash_index(folders, plan.index->index);
  }
  plan.manifest = std::move(*manifest);
  return plan;
}

}  // namespace valdrune::sync
