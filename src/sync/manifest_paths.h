// The rules that keep a manifest's paths inside the download folder, and which paths name the same file.
// Portable code only: the same rules hold on every system, so a manifest behaves alike everywhere.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sync/records.h"

namespace valdrune::sync {

// The download root joined with the manifest path, '/' and '\' both separating components. Refused, with an
// error naming the path, when it is absolute or rooted, has a drive, device or UNC prefix or a ".."
// component, or a component that Windows reads otherwise: a device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, with or without an extension), a name ending in a dot or a space, or a ':' (a drive or an
// alternate data stream).
std::expected<std::filesystem::path, std::string> target_path(const std::filesystem::path& root,
                                                              std::string_view manifest_path);

// The refusal of a path that leaves the download folder, or whose folder lies outside it once its links are
// followed.
std::string leaves_root_error(std::string_view manifest_path);

// The name of the file a download is written to before it is verified, in the target's folder:
// "<last component or 'file'>.<first 12 characters of the digest>.partial". A digest that is not hexadecimal
// (which can never match) gives "invalid" in place of its characters: the manifest's text never shapes a
// path.
std::string partial_file_name(const ManifestFile& file);

// The path with "." and empty components dropped and '\' read as '/': two manifest paths name one file
// exactly when their keys are equal.
std::string path_key(std::string_view manifest_path);

// For each entry of the manifest, the position of the first entry that names the same file (its own position
// when it is the first). An error names the first refused path, or an entry that names a file already named
// with another size or digest, or an entry whose file is another entry's temporary file (either way round):
// such a manifest would have one entry's bytes moved into the other's place.
std::expected<std::vector<std::size_t>, std::string> manifest_targets(const std::filesystem::path& root,
                                                                      const std::vector<ManifestFile>& files);

// Digests are hexadecimal text compared without regard to ASCII case; a text that is not hexadecimal never
// matches anything.
bool same_digest(std::string_view a, std::string_view b);

}  // namespace valdrune::sync
