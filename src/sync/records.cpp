/*
 * Describes the version reply, the manifest and the hash index as constant tables of fields that
 * the json readers walk. Each entry pairs a key with a handler that reads one member. The manifest
 * nests file_spec for each element of "files", and the index nests entry_spec for each value of
 * "entries". The version reply goes through the plain parser, while the two long documents go
 * through the fast one. The index is written back with the json Writer in the same shape it is
 * read in.
 */
#include "sync/records.h"

#include <array>

#include "json/fast_record.h"
#include "json/writer.h"

namespace valdrune::sync {
namespace {

using json::Field;
using json::RecordSpec;
using json::Source;
using json::Status;
using json::Value;

// Adapts a reader that returns an expected value into a field handler. A reader error is passed on
// unchanged and leaves the member as it was; on success the value is moved into the member through
// the pointer to member.
template <class Record, auto Member, auto Read>
Status read_into(const Value& value, const Source& source, Record& into) {
  auto v = Read(value, source);
  if (!v) return std::unexpected(v.error());
  into.*Member = std::move(*v);
  return {};
}

// Fixes the target type and its name "u64" for read_uint, so every size, count and byte total here
// is read the same way.
std::expected<std::uint64_t, std::string> read_u64(const Value& v, const Source& s) {
  return json::read_uint<std::uint64_t>(v, "u64", s);
}

constexpr std::array<Field<VersionResponse>, 3> version_fields{{
    {"ok", read_into<VersionResponse, &VersionResponse::ok, json::read_bool>, true},
    {"version", json::read_text_into<VersionResponse, &VersionResponse::version>, true},
    {"file_count", read_into<VersionResponse, &VersionResponse::file_count, read_u64>},
}};
constexpr RecordSpec<VersionResponse> version_spec{"struct VersionResponse", version_fields};

constexpr std::array<Field<ManifestFile>, 4> file_fields{{
    {"path", json::read_text_into<ManifestFile, &ManifestFile::path>, true},
    {"size", read_into<ManifestFile, &ManifestFile::size, read_u64>, true},
    {"sha256", json::read_text_into<ManifestFile, &ManifestFile::sha256>, true},
    {"kind", json::read_text_into<ManifestFile, &ManifestFile::kind>, true},
}};
constexpr RecordSpec<ManifestFile> file_spec{"struct ManifestFile", file_fields};

// Uses file_spec for each element of "files", so each file entry is read with the same fields as a
// lone ManifestFile.
constexpr std::array<Field<Manifest>, 6> manifest_fields{{
    {"ok", read_into<Manifest, &Manifest::ok, json::read_bool>, true},
    {"version", json::read_text_into<Manifest, &Manifest::version>, true},
    {"file_count", read_into<Manifest, &Manifest::file_count, read_u64>, true},
    {"total_bytes", read_into<Manifest, &Manifest::total_bytes, read_u64>, true},
    {"base_url", read_into<Manifest, &Manifest::base_url, json::read_optional_text>},
    json::list_field<Manifest, &Manifest::files, file_spec>("files", true),
}};
constexpr RecordSpec<Manifest> manifest_spec{"struct Manifest", manifest_fields};

constexpr std::array<Field<HashIndexEntry>, 3> entry_fields{{
    {"size", read_into<HashIndexEntry, &HashIndexEntry::size, read_u64>, true},
    {"mtime", read_into<HashIndexEntry, &HashIndexEntry::mtime, json::read_i64>, true},
    {"sha256", json::read_text_into<HashIndexEntry, &HashIndexEntry::sha256>, true},
}};
constexpr RecordSpec<HashIndexEntry> entry_spec{"struct HashIndexEntry", entry_fields};

// Reads "entries" as a map keyed by each file's path, with every value read by entry_spec.
constexpr std::array<Field<HashIndex>, 1> index_fields{{
    json::map_field<HashIndex, &HashIndex::entries, entry_spec>("entries", false),
}};
constexpr RecordSpec<HashIndex> index_spec{"struct HashIndex", index_fields};

}  // namespace

std::expected<VersionResponse, std::string> parse_version_response(std::string_view body) {
  return json::parse_record(body, version_spec);
}

std::expected<Manifest, std::string> parse_manifest(const std::string& body) {
  return json::parse_record_fast<manifest_spec>(body);
}

std::expected<HashIndex, std::string> parse_hash_index(const std::string& text) {
  return json::parse_record_fast<index_spec>(text);
}

std::string hash_index_to_json(const HashIndex& index) {
  json::Writer w;
  // Reserves a rough estimate so the writer seldom regrows: 16 bytes for the frame, plus each
  // path, each digest and 64 bytes for the keys and numbers. For example, a 20-byte path with a
  // 64-digit digest adds 148 bytes. This is an estimate, not a bound.
  std::size_t estimate = 16;
  for (const auto& [path, entry] : index.entries) estimate += path.size() + entry.sha256.size() + 64;
  w.reserve(estimate);
  w.begin_object().key("entries").begin_object();
  for (const auto& [path, entry] : index.entries) {
    w.key(path)
        .begin_object()
        .key("size")
        .number(entry.size)
        .key("mtime")
        .number(entry.mtime)
        .key("sha256")
        .string(entry.sha256)
        .end_object();
  }
  w.end_object().end_object();
  return w.take();
}

}  // namespace valdrune::sync
