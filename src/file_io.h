// Whole-file reading and writing with the system's error texts.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace valdrune {

std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Creates the folder and every missing parent.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder);

// Replaces the file in one step: the bytes go to a temporary file in the same folder, are flushed to disk and
// then renamed over the old file, so a crash or a full disk never leaves a half-written file behind.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes);

}  // namespace valdrune
