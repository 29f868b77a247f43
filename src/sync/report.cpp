/*
 * Builds the reply of the synchronisation commands and the sync-progress records, and serialises
 * both to JSON with a fixed key order. Progress goes to the event sink through emit_progress,
 * which swallows anything the sink throws so that progress never changes a command's result.
 */
#include "sync/report.h"

#include <fmt/format.h>

#include "json/writer.h"
#include "shell/event_sink.h"

namespace valdrune::sync {

std::string megabytes_one_decimal(std::uint64_t bytes) {
  // Multiplying by 2^-20 scales exactly, so the only rounding comes from the conversion to double
  // above 2^53 and from the format. For example, 1572864 bytes gives 1.5, written as "1.5".
  double mb = static_cast<double>(bytes) * 0x1p-20;
  // fmt rounds the exact binary value to nearest, ties to even (0.25 → 0.2, 0.75 → 0.8), and writes a point
  // under every locale, where printf would write the desktop's decimal comma.
  return fmt::format("{:.1f}", mb);
}

UpdateReport make_update_report(std::string remote_version, std::string local_version,
                                std::uint64_t need_count, std::uint64_t need_bytes,
                                std::uint64_t total_files) {
  UpdateReport r;
  r.ok = true;
  // Missing files take precedence over the version comparison. An empty remote version never
  // counts as up to date, even when the local one is empty too. For example, need 0 with "1.2"
  // against "1.2" gives up_to_date.
  if (need_count > 0) {
    r.up_to_date = false;
    r.message = fmt::format("{} Datei(en) fehlen oder sind veraltet ({} MB).", need_count,
                            megabytes_one_decimal(need_bytes));
  } else if (!remote_version.empty() && remote_version == local_version) {
    r.up_to_date = true;
    r.message = "Client ist aktuell.";
  } else {
    r.up_to_date = false;
    r.message = "Version weicht ab \u2014 bitte aktualisieren.";
  }
  // The versions are moved only here, after the comparison above has read them.
  r.remote_version = std::move(remote_version);
  r.local_version = std::move(local_version);
  r.need_count = need_count;
  r.need_bytes = need_bytes;
  r.total_files = total_files;
  return r;
}

std::string to_json(const UpdateReport& r) {
  json::Writer w;
  w.begin_object()
      .key("ok")
      .boolean(r.ok)
      .key("up_to_date")
      .boolean(r.up_to_date)
      .key("remote_version")
      .string(r.remote_version)
      .key("local_version")
      .string(r.local_version)
      .key("need_count")
      .number(r.need_count)
      .key("need_bytes")
      .number(r.need_bytes)
      .key("total_files")
      .number(r.total_files)
      .key("message")
      .string(r.message)
      .end_object();
  return w.take();
}

std::string to_json(const SyncProgress& p) {
  json::Writer w;
  w.begin_object()
      .key("phase")
      .string(p.phase)
      .key("current")
      .number(p.current)
      .key("total")
      .number(p.total)
      .key("path")
      .string(p.path)
      .key("downloaded_bytes")
      .number(p.downloaded_bytes)
      .key("total_bytes")
      .number(p.total_bytes)
      .key("percent")
      .number(p.percent)
      .end_object();
  return w.take();
}

void emit_progress(shell::EventSink& sink, const SyncProgress& progress) {
  // Catches everything, so a failing sink can neither end the synchronisation nor change its
  // reply.
  try {
    sink.emit(progress_event, to_json(progress));
  } catch (...) {
    // A progress event that cannot be delivered never changes the outcome.
  }
}

void emit_check_progress(shell::EventSink& sink, std::uint64_t current, std::uint64_t total) {
  SyncProgress p;
  p.phase = "check";
  p.current = current;
  p.total = total;
  // Total 0 gives 100 rather than dividing by zero. For example, 3 of 8 gives 37.5.
  p.percent = total == 0 ? 100.0f : static_cast<float>(current) / static_cast<float>(total) * 100.0f;
  emit_progress(sink, p);
}

}  // namespace valdrune::sync
