// sync_client's body: the manifest, the file check, up to eight download workers, local_version.txt.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sync/file_check.h"
#include "sync/http_client.h"
#include "sync/records.h"
#include "sync/report.h"

namespace shell {
class EventSink;
}

namespace valdrune::sync {

inline constexpr std::size_t max_download_workers = 8;

// What the synchronisation shares with its workers; each worker holds its own references.
struct DownloadShared {
  struct Jobs {
    std::mutex mutex;
    std::vector<ManifestFile> list;  // manifest order; workers take from the end
  };
  struct Errors {
    std::mutex mutex;
    std::vector<std::string> list;  // in the order of failure
  };
  std::shared_ptr<Jobs> jobs;
  std::shared_ptr<const HttpClient> http_client;
  std::string manifest_url;  // for the file requests
  std::filesystem::path root;
  std::shared_ptr<SharedIndex> hash_index;
  std::shared_ptr<std::atomic<std::uint64_t>> downloaded_bytes;
  std::shared_ptr<std::atomic<std::uint64_t>> done_files;
  std::shared_ptr<Errors> errors;
  std::uint64_t total_bytes = 0;
  std::uint64_t total_files = 0;
  shell::EventSink* app = nullptr;
};

std::size_t worker_count(std::size_t jobs);

// The first five distinct texts, in order, joined with " | ".
std::string join_errors(const std::vector<std::string>& errors);

void download_worker(DownloadShared shared);

// Plans (plan_sync) and downloads in the turn at the client files.
std::expected<UpdateReport, std::string> sync_client_files(shell::EventSink& sink,
                                                           std::string_view manifest_url,
                                                           const DataFolders& folders,
                                                           const HttpOptions& options = {});

}  // namespace valdrune::sync
