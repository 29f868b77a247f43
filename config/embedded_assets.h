// The launcher page as compiled into the program: each file brotli-compressed, keyed by its absolute path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace valdrune::config {

struct EmbeddedAsset {
  std::string path;                           // "/index.html", "/assets/…"
  std::span<const unsigned char> compressed;  // brotli (RFC 7932)
};

struct EmbeddedAssets {
  std::vector<EmbeddedAsset> files;
  std::string
      script_csp_hash;  // "sha256-…" of the page script; no policy is configured, so it is only carried
};

// The table generated at build time from the page folder.
EmbeddedAssets embedded_assets();

}  // namespace valdrune::config
