// One file from the game server into place: streamed into "<name>.<digest prefix>.partial" next to the
// target while hashed, and moved over the target only when the digest matches the manifest's.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "sync/http_client.h"
#include "sync/records.h"

namespace valdrune::sync {

inline constexpr std::size_t download_block = 65536;

// partial_file_name in the target's folder.
std::filesystem::path partial_path(const std::filesystem::path& target, const ManifestFile& file);

// The target path, or the error text of this download. A failed transfer leaves no temporary file; a body
// longer than the manifest's size fails as soon as it is.
std::expected<std::filesystem::path, std::string> download_file(const HttpClient& client,
                                                                std::string_view manifest_url,
                                                                const std::filesystem::path& root,
                                                                const ManifestFile& file);

std::expected<void, std::string> finalize_partial(const std::filesystem::path& partial,
                                                  const std::filesystem::path& target);

}  // namespace valdrune::sync
