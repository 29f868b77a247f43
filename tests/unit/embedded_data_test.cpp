/*
 * Checks that VALDRUNE_EMBEDDED yields the fixture's exact bytes between the two symbols, 16-byte
 * aligned.
 */
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "embedded_data.h"

VALDRUNE_EMBEDDED(valdrune_test_bytes);

namespace valdrune {
namespace {

TEST(EmbeddedData, HoldsTheFilesBytesExactly) {
  std::string_view embedded(reinterpret_cast<const char*>(valdrune_test_bytes),
                            static_cast<std::size_t>(valdrune_test_bytes_end - valdrune_test_bytes));
  // The literal is split after "\x1A" so "cd" is not read as more hex digits; the length 10 keeps
  // the NUL.
  EXPECT_EQ(embedded, std::string_view("a\nb\x1A"
                                       "cd\0\xFF\r\n",
                                       10));  // tests/fixtures/binary_bytes.bin
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(valdrune_test_bytes) % 16, 0u);
}

}  // namespace
}  // namespace valdrune
