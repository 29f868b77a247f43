/*
 * Wraps one OpenSSL digest context. The constructor creates and initialises it, update feeds it
 * bytes, hex_digest finishes it and the destructor frees it.
 */
#include "sync/sha256.h"

#include <openssl/evp.h>

namespace valdrune::sync {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(ctx_, data, size); }

std::string Sha256::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(ctx_, digest, &length);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(length * 2, '0');
  for (unsigned i = 0; i < length; ++i) {
    // Writes the high nibble first, so the byte 0xa5 becomes "a5".
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 15];
  }
  return out;
}

}  // namespace valdrune::sync
