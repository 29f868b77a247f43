// The planning phase of the update check and of the synchronisation: the manifest, the client folder's turn,
// every file checked against the disk and the hash index, and what needs downloading.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "store/data_folders.h"
#include "sync/file_check.h"
#include "sync/http_client.h"
#include "sync/records.h"

namespace shell {
class EventSink;
}

namespace valdrune::sync {

// How the file check shows its progress.
enum class CheckProgress : std::uint8_t {
  per_file,  // throttled "check" events while the files are checked, then one for all of them
  at_start,  // one "check" event of no file done, before the first file is checked
};

struct SyncPlan {
  Manifest manifest;
  std::vector<ManifestFile> to_fetch;  // one per file that needs downloading, in manifest order
  std::uint64_t fetch_bytes = 0;       // the sum of their manifest sizes
  std::shared_ptr<SharedIndex> index;  // saved after the check; the downloads add to it
  // The client folder's turn at its files, held as long as the plan is; empty when the lock file cannot be
  // opened.
  std::optional<File> turn;
};

// A manifest with a refused path fails before anything on disk changes. Otherwise the plan waits for the turn
// at the client files, which another check or synchronisation of the folder, in this launcher or another, may
// hold, creates the download root, checks every file and saves the hash index.
std::expected<SyncPlan, std::string> plan_sync(shell::EventSink& sink, std::string_view manifest_url,
                                               const DataFolders& folders, const HttpOptions& options,
                                               CheckProgress progress);

}  // namespace valdrune::sync
