/*
 * Checks the embedded page against the built page on disk: each embedded file must decompress to
 * the same bytes, the set of paths must be exactly the five built files, and the stored CSP hash
 * must equal "sha256-" plus the base64 SHA-256 of the script.
 */
#include <filesystem>
#include <set>

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/file_io.h"
#include "embedded_assets.h"

namespace valdrune::config {
namespace {

std::string decompress(std::span<const unsigned char> data) {
  // The output buffer is 16 << 20 = 16,777,216 bytes; a larger file fails the check below. On
  // success size holds the decoded length.
  std::string out(16 << 20, '\0');
  std::size_t size = out.size();
  EXPECT_EQ(
      BrotliDecoderDecompress(data.size(), data.data(), &size, reinterpret_cast<std::uint8_t*>(out.data())),
      BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

TEST(EmbeddedAssets, TheFivePageFilesDecompressToTheBuiltPage) {
  auto assets = embedded_assets();
  std::set<std::string> paths;
  std::string script;
  for (const auto& file : assets.files) {
    paths.insert(file.path);
    // The leading '/' is dropped so the path is joined below PAGE_DIR instead of replacing it.
    auto original = read_file(std::filesystem::path(PAGE_DIR) / file.path.substr(1));
    ASSERT_TRUE(original) << file.path;
    EXPECT_EQ(decompress(file.compressed), *original) << file.path;
    if (file.path.ends_with(".js")) script = *original;
  }
  EXPECT_EQ(paths,
            (std::set<std::string>{"/index.html", "/assets/index-pFcsVize.js", "/assets/index-CffLKrn7.css",
                                   "/assets/launcher-bg-CaBda1ud.jpg", "/assets/newlogo-BgY1Y7Ya.png"}));

  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  unsigned char encoded[64];
  // The 32 digest bytes encode to 44 base64 characters plus a NUL, within the 64-byte buffer.
  int n = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  EXPECT_EQ(assets.script_csp_hash, "sha256-" + std::string(reinterpret_cast<char*>(encoded), n));
}

}  // namespace
}  // namespace valdrune::config
