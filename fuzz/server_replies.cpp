// The readers of the game server's version and manifest replies: a reply that one accepts, written again
// with the launcher's JSON writer, reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "json/writer.h"
#include "sync/records.h"

namespace {

using valdrune::json::Writer;
using namespace valdrune::sync;

// Writes the version reply's three fields in a fixed order, so the round trip compares only what
// the record holds.
std::string written(const VersionResponse& reply) {
  Writer w;
  w.begin_object().key("ok").boolean(reply.ok).key("version").string(reply.version);
  w.key("file_count").number(reply.file_count).end_object();
  return w.take();
}

std::string written(const Manifest& manifest) {
  Writer w;
  w.begin_object().key("ok").boolean(manifest.ok).key("version").string(manifest.version);
  w.key("file_count").number(manifest.file_count).key("total_bytes").number(manifest.total_bytes);
  w.key("base_url");
  // An absent base URL is written as an explicit null, not left out, so the written text always
  // carries every key.
  if (manifest.base_url) {
    w.string(*manifest.base_url);
  } else {
    w.null();
  }
  w.key("files").begin_array();
  for (const auto& file : manifest.files) {
    w.begin_object().key("path").string(file.path).key("size").number(file.size);
    w.key("sha256").string(file.sha256).key("kind").string(file.kind).end_object();
  }
  w.end_array().end_object();
  return w.take();
}

template <class Record, class Parse>
void reads_back(const std::string& body, Parse parse) {
  // Bytes the parser refuses are skipped. Only an accepted record must survive being written and
  // parsed again, and a failed read prints the written text together with the parser's error.
  auto record = parse(body);
  if (!record) return;
  auto text = written(*record);
  auto again = parse(text);
  valdrune::fuzz::check(again.has_value(), "a written reply reads back",
                        again ? text : text + "\n" + again.error());
  valdrune::fuzz::check(*again == *record, "a written reply reads back the same", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(valdrune::fuzz::as_text(data, size));
  // The same bytes go to both readers, so one input may be accepted by either, both or neither,
  // and each accepted record is checked on its own.
  reads_back<VersionResponse>(body, parse_version_response);
  reads_back<Manifest>(body, parse_manifest);
  return 0;
}
