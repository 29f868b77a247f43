// The game server's version and manifest replies and the local hash index (hash_index.json).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_map.h"
#include "sync/digest_text.h"

namespace valdrune::sync {

struct VersionResponse {
  bool ok = false;
  std::string version;
  std::uint64_t file_count = 0;
  bool operator==(const VersionResponse&) const = default;
};

struct ManifestFile {
  std::string path;  // below the public cache folder, '/' separated; the key of the hash index
  std::uint64_t size = 0;
  DigestText sha256;  // as the server wrote it (case as given)
  std::string kind;
  bool operator==(const ManifestFile&) const = default;
};

struct Manifest {
  bool ok = false;
  std::string version;
  std::uint64_t file_count = 0;
  std::uint64_t total_bytes = 0;
  std::optional<std::string> base_url;  // read for its type only: files always come through the manifest URL
  std::vector<ManifestFile> files;
  bool operator==(const Manifest&) const = default;
};

struct HashIndexEntry {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // whole seconds since the Unix epoch
  DigestText sha256;
  bool operator==(const HashIndexEntry&) const = default;
};

struct HashIndex {
  TextMap<HashIndexEntry> entries;
  bool operator==(const HashIndex&) const = default;
};

std::expected<VersionResponse, std::string> parse_version_response(std::string_view body);
// The two long documents are read the fast way, which reads a little past the end of the text: a string with
// that room spare in its capacity, as read_file leaves it, is read in place; any other is copied first.
std::expected<Manifest, std::string> parse_manifest(const std::string& body);
std::expected<HashIndex, std::string> parse_hash_index(const std::string& text);

// Compact JSON: {"entries":{path:{"size":…,"mtime":…,"sha256":…},…}}.
std::string hash_index_to_json(const HashIndex& index);

}  // namespace valdrune::sync
