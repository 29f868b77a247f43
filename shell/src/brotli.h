// Run-time decompression of the embedded pages.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace shell {

// "brotli stream is corrupt" or "brotli stream is truncated" when the bytes are not one whole stream.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data);

}  // namespace shell
