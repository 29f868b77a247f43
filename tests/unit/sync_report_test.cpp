/*
 * Checks how a sync outcome becomes the German user message and JSON payloads. make_update_report
 * chooses between up to date, missing files and version mismatch. to_json serialises reports and
 * progress records, and emit_check_progress sends check progress through an EventSink.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sync/report.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

// A nonzero count gives the missing-files text with bytes/1048576 shown to one decimal. For
// example 1572864 gives 1.5 and 5 TiB gives 5242880.0, while the exact halves 0.25 and 0.75 show
// as 0.2 and 0.8. With zero files, equal non-empty versions mean up to date even with leftover
// bytes. Empty versions, or any difference including case or a trailing space, ask for an update.
TEST(SyncReport, Messages) {
  struct Case {
    std::string remote, local;
    std::uint64_t count, bytes;
    bool up_to_date;
    std::string message;
  } cases[] = {
      {"1.2.0", "1.2.0", 3, 1572864, false, "3 Datei(en) fehlen oder sind veraltet (1.5 MB)."},
      {"1.2.0", "1.1.0", 1, 100, false, "1 Datei(en) fehlen oder sind veraltet (0.0 MB)."},
      {"", "", 2, 262144, false, "2 Datei(en) fehlen oder sind veraltet (0.2 MB)."},
      {"", "", 2, 786432, false, "2 Datei(en) fehlen oder sind veraltet (0.8 MB)."},
      {"", "", 1, 0, false, "1 Datei(en) fehlen oder sind veraltet (0.0 MB)."},
      {"", "", 1, 5ull << 40, false, "1 Datei(en) fehlen oder sind veraltet (5242880.0 MB)."},
      {"1.2.0", "1.2.0", 0, 0, true, "Client ist aktuell."},
      {"1.2.0", "1.2.0", 0, 77, true, "Client ist aktuell."},
      {"", "", 0, 0, false, "Version weicht ab \u2014 bitte aktualisieren."},
      {"1.2.0", "1.2.0 ", 0, 0, false, "Version weicht ab \u2014 bitte aktualisieren."},
      {"A", "a", 0, 0, false, "Version weicht ab \u2014 bitte aktualisieren."},
  };
  for (const auto& c : cases) {
    auto r = make_update_report(c.remote, c.local, c.count, c.bytes, 9);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.up_to_date, c.up_to_date) << c.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.need_bytes, c.bytes);
    EXPECT_EQ(r.total_files, 9u);
    EXPECT_EQ(r.remote_version, c.remote);
    EXPECT_EQ(r.local_version, c.local);
  }
}

// Field order is fixed and the quotes in the path are escaped. A whole float keeps its ".0", and
// an infinite percent is written as null.
TEST(SyncReport, Json) {
  auto r = make_update_report("1", "0", 2, 10, 5);
  EXPECT_EQ(
      to_json(r),
      "{\"ok\":true,\"up_to_date\":false,\"remote_version\":\"1\",\"local_version\":\"0\",\"need_count\":2,"
      "\"need_bytes\":10,\"total_files\":5,\"message\":\"2 Datei(en) fehlen oder sind veraltet (0.0 MB).\"}");
  SyncProgress p{"download", 1, 3, "a/\"b\"", 5, 10, 100.0f};
  EXPECT_EQ(
      to_json(p),
      R"({"phase":"download","current":1,"total":3,"path":"a/\"b\"","downloaded_bytes":5,"total_bytes":10,"percent":100.0})");
  p.percent = std::numeric_limits<float>::infinity();
  EXPECT_NE(to_json(p).find("\"percent\":null}"), std::string::npos);
}

// percent is current/total*100 as a float, so 1 of 3 prints 33.333336, and 0 of 0 counts as 100.
TEST(SyncReport, CheckProgress) {
  testing::Recorder rec;
  emit_check_progress(rec, 1, 3);
  emit_check_progress(rec, 0, 0);
  emit_check_progress(rec, 500, 500);
  auto ev = rec.events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].first, "sync-progress");
  EXPECT_EQ(
      ev[0].second,
      R"({"phase":"check","current":1,"total":3,"path":"","downloaded_bytes":0,"total_bytes":0,"percent":33.333336})");
  EXPECT_NE(ev[1].second.find("\"percent\":100.0}"), std::string::npos);
  EXPECT_NE(ev[2].second.find("\"percent\":100.0}"), std::string::npos);
}

// A sink that throws must not make emit_check_progress throw.
TEST(SyncReport, EmitFailuresAreDropped) {
  struct Throwing : shell::EventSink {
    void emit(std::string_view, std::string) override { throw std::runtime_error("gone"); }
  } sink;
  EXPECT_NO_THROW(emit_check_progress(sink, 1, 1));
}

}  // namespace
}  // namespace valdrune::sync
