// Records of the shapes that the long documents have (a manifest's list of files, an index's map of
// entries), for the tests and the fuzz target of the record readers: every kind of field they read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/text_map.h"
#include "json/fast_record.h"

namespace valdrune::testing {

struct ShapeFile {
  std::string path;
  std::uint64_t size = 0;
  std::string digest;
  float scale = 1;
  bool operator==(const ShapeFile&) const = default;
};

struct ShapeEntry {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::string digest;
  bool operator==(const ShapeEntry&) const = default;
};

struct ShapeDocument {
  bool ok = false;
  std::string version;
  std::uint64_t count = 7;
  std::optional<std::string> base;
  std::vector<ShapeFile> files;
  TextMap<ShapeEntry> entries;
  bool operator==(const ShapeDocument&) const = default;
};

namespace shapes {

// Adapts a reader that returns std::expected into a field reader: an error is passed on unchanged
// and the member is left as it was, and only a value that was read is moved into the member that
// the pointer-to-member names.
template <class Record, auto Member, auto Read>
json::Status read_into(const json::Value& value, const json::Source& source, Record& into) {
  auto v = Read(value, source);
  if (!v) return std::unexpected(v.error());
  into.*Member = std::move(*v);
  return {};
}

// Fixes the type and the label "u64" for json::read_uint, so that the reader takes only a value
// and a source, which is the shape read_into expects of its Read argument.
inline std::expected<std::uint64_t, std::string> read_u64(const json::Value& v, const json::Source& s) {
  return json::read_uint<std::uint64_t>(v, "u64", s);
}

// The trailing true is set on path, size and digest and left off scale, so scale takes the Field's
// default for that flag and, when absent, can keep its initial 1.
inline constexpr json::Field<ShapeFile> file_fields[] = {
    {"path", json::read_text_into<ShapeFile, &ShapeFile::path>, true},
    {"size", read_into<ShapeFile, &ShapeFile::size, read_u64>, true},
    {"digest", json::read_text_into<ShapeFile, &ShapeFile::digest>, true},
    {"scale", read_into<ShapeFile, &ShapeFile::scale, json::read_f32>},
};
inline constexpr json::RecordSpec<ShapeFile> file_spec{"struct ShapeFile", file_fields};

inline constexpr json::Field<ShapeEntry> entry_fields[] = {
    {"size", read_into<ShapeEntry, &ShapeEntry::size, read_u64>, true},
    {"mtime", read_into<ShapeEntry, &ShapeEntry::mtime, json::read_i64>, true},
    {"digest", json::read_text_into<ShapeEntry, &ShapeEntry::digest>, true},
};
inline constexpr json::RecordSpec<ShapeEntry> entry_spec{"struct ShapeEntry", entry_fields};

// Between them these fields use each kind of reader the shapes exercise: a bool, text, an unsigned
// number, optional text, a list of nested records and a text-keyed map of nested records.
inline constexpr json::Field<ShapeDocument> document_fields[] = {
    {"ok", read_into<ShapeDocument, &ShapeDocument::ok, json::read_bool>, true},
    {"version", json::read_text_into<ShapeDocument, &ShapeDocument::version>, true},
    {"count", read_into<ShapeDocument, &ShapeDocument::count, read_u64>},
    {"base", read_into<ShapeDocument, &ShapeDocument::base, json::read_optional_text>},
    json::list_field<ShapeDocument, &ShapeDocument::files, file_spec>("files", true),
    json::map_field<ShapeDocument, &ShapeDocument::entries, entry_spec>("entries", false),
};
inline constexpr json::RecordSpec<ShapeDocument> document_spec{"struct ShapeDocument", document_fields};

}  // namespace shapes
}  // namespace valdrune::testing
