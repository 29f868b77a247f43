// The reply of both synchronisation commands and the sync-progress event.
#pragma once

#include <cstdint>
#include <string>

namespace shell {
class EventSink;
}

namespace valdrune::sync {

struct UpdateReport {
  bool ok = true;
  bool up_to_date = false;
  std::string remote_version;
  std::string local_version;
  std::uint64_t need_count = 0;
  std::uint64_t need_bytes = 0;
  std::uint64_t total_files = 0;
  std::string message;
  bool operator==(const UpdateReport&) const = default;
};

struct SyncProgress {
  std::string phase;  // "check", "start", "download", "done"
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::string path;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  float percent = 0;
  bool operator==(const SyncProgress&) const = default;
};

inline constexpr const char* progress_event = "sync-progress";

UpdateReport make_update_report(std::string remote_version, std::string local_version,
                                std::uint64_t need_count, std::uint64_t need_bytes,
                                std::uint64_t total_files);

// need_bytes / 2^20 with one decimal, ties to even: 262144 → "0.2".
std::string megabytes_one_decimal(std::uint64_t bytes);

std::string to_json(const UpdateReport& report);
std::string to_json(const SyncProgress& progress);

// Emits sync-progress; whatever the sink does with it never reaches the caller.
void emit_progress(shell::EventSink& sink, const SyncProgress& progress);
// Phase "check" with current of total; percent current / total × 100 as 32-bit floats, 100 for total 0.
void emit_check_progress(shell::EventSink& sink, std::uint64_t current, std::uint64_t total);

}  // namespace valdrune::sync
