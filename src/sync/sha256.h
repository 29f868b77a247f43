// SHA-256 through OpenSSL's EVP interface (which uses the CPU's SHA extensions where it has them).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace valdrune::sync {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, std::size_t size);
  // 64 lower-case hexadecimal digits; call once.
  std::string hex_digest();

 private:
  evp_md_ctx_st* ctx_;
};

}  // namespace valdrune::sync
