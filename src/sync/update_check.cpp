/*
 * Reports whether the local client is complete and current. When local_version.txt matches the
 * fetched version, the answer comes at once without a file check; otherwise plan_sync checks the
 * files against the manifest. A check that finds nothing to fetch records the manifest's version
 * in local_version.txt.
 */
#include "sync/update_check.h"

#include "base/file_io.h"
#include "base/text.h"
#include "sync/plan.h"

namespace valdrune::sync {

std::string read_local_version(const DataFolders& folders) {
  auto text = read_file(folders.local_version_file());
  if (!text || !is_valid_utf8(*text)) return {};
  return std::string(trim_unicode_white_space(*text));
}

std::expected<void, std::string> write_local_version(const DataFolders& folders, std::string_view version) {
  return write_file(folders.local_version_file(), version);
}

std::expected<UpdateReport, std::string> check_updates(shell::EventSink& sink, std::string_view manifest_url,
                                                       const DataFolders& folders,
                                                       const HttpOptions& options) {
  emit_check_progress(sink, 0, 0);
  auto local_version = read_local_version(folders);
  auto version = fetch_version(manifest_url, options);
  if (!version) return std::unexpected(version.error());
  // An empty local version never matches, so a missing or unreadable local_version.txt always
  // leads on to the full file check.
  if (!local_version.empty() && local_version == version->version) {
    emit_check_progress(sink, 1, 1);
    return make_update_report(version->version, local_version, 0, 0, version->file_count);
  }

  auto plan = plan_sync(sink, manifest_url, folders, options, CheckProgress::per_file);
  if (!plan) return std::unexpected(plan.error());
  const auto& manifest = plan->manifest;
  // Still in the plan's turn: a synchronisation writes local_version.txt in its own.
  local_version = read_local_version(folders);
  // Only a plan with nothing to fetch shows the files match the manifest, so only then is the
  // recorded version moved forward.
  if (plan->to_fetch.empty() && local_version != manifest.version) {
    (void)write_local_version(folders, manifest.version);  // the report holds either way
    local_version = manifest.version;
  }
  return make_update_report(manifest.version, std::move(local_version), plan->to_fetch.size(),
                            plan->fetch_bytes, manifest.files.size());
}

}  // namespace valdrune::sync
