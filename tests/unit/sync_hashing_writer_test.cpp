/*
 * Checks HashingWriter, which takes bytes through write and passes them to a sink in blocks of at
 * most block_size. Its finish returns the SHA-256 of every byte it was given. Chunk sizes are
 * chosen to wrap the ring of ring_blocks blocks and to straddle block edges. A failing sink must
 * receive no further calls, and finish must report its error again; a writer dropped without
 * finish must still deliver every byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sync/hashing_writer.h"
#include "sync_support.h"

namespace valdrune::sync {
namespace {

using testing::sha256_hex;

std::string random_bytes(std::size_t size) {
  // The fixed seed gives every run the same bytes; the cast keeps the low byte of each 32-bit
  // draw.
  std::mt19937 random(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// What reached the sink, block by block.
struct Recorded {
  std::vector<std::string> blocks;
  std::string all() const {
    std::string out;
    for (const auto& b : blocks) out += b;
    return out;
  }
};

// into is captured by reference, so it must outlive the writer. The call made when fail_at blocks
// are already recorded fails, so fail_at 0 fails the very first sink call, and SIZE_MAX is never
// reached.
HashingWriter::Sink recording(Recorded& into, std::size_t fail_at = SIZE_MAX) {
  return [&into, fail_at](std::span<const char> block) -> std::expected<void, std::string> {
    if (into.blocks.size() == fail_at) return std::unexpected("No space left on device (os error 28)");
    into.blocks.emplace_back(block.data(), block.size());
    return {};
  };
}

TEST(HashingWriter, DigestOfExactlyTheBytesWrittenInOrder) {
  constexpr std::size_t block = HashingWriter::block_size;
  const std::size_t ring = HashingWriter::ring_blocks * block;
  struct Case {
    const char* name;
    std::size_t total;
    std::size_t chunk;
  } cases[] = {
      {"nothing", 0, 1},
      {"one small chunk", 5, 5},
      {"one whole block", block, block},
      {"a block and a byte in one call", block + 1, block + 1},
      {"curl-sized chunks, the ring wrapped twice", 2 * ring + 12345, 16384},
      {"chunks larger than a block", 3 * block + 17, 200000},
      {"odd chunks that straddle blocks", ring + 999, 7777},
      {"single bytes", 3000, 1},
  };
  for (const auto& c : cases) {
    auto bytes = random_bytes(c.total);
    Recorded got;
    {
      HashingWriter writer(recording(got));
      for (std::size_t at = 0; at < bytes.size(); at += c.chunk) {
        auto n = std::min(c.chunk, bytes.size() - at);
        ASSERT_TRUE(writer.write({bytes.data() + at, n})) << c.name;
      }
      auto digest = writer.finish();
      ASSERT_TRUE(digest) << c.name;
      EXPECT_EQ(*digest, sha256_hex(bytes)) << c.name;
      EXPECT_EQ(got.all(), bytes) << c.name;  // every write made before finish returned
    }
    // This is checked after the writer is destroyed, so blocks delivered by the destructor are
    // covered too.
    for (const auto& b : got.blocks) EXPECT_LE(b.size(), block) << c.name;
  }
}

TEST(HashingWriter, AFailedWriteStopsTheStream) {
  auto bytes = random_bytes(40 * HashingWriter::block_size);
  // With 40 blocks of input, fail_at 39 fails the last block, which may only reach the sink in
  // finish, so no write need be refused before finish reports the error.
  for (std::size_t fail_at : {0u, 1u, 5u, 39u}) {
    Recorded got;
    HashingWriter writer(recording(got, fail_at));
    bool refused = false;
    for (std::size_t at = 0; at < bytes.size() && !refused; at += 16384) {
      auto w = writer.write({bytes.data() + at, 16384});
      if (!w) {
        EXPECT_EQ(w.error(), "No space left on device (os error 28)");
        refused = true;
      }
    }
    auto digest = writer.finish();
    ASSERT_FALSE(digest) << fail_at;
    EXPECT_EQ(digest.error(), "No space left on device (os error 28)");
    EXPECT_EQ(got.blocks.size(), fail_at);  // nothing written after the failure
    EXPECT_EQ(got.all(), bytes.substr(0, got.all().size()));
  }
}

TEST(HashingWriter, DroppedWithoutFinishWritesWhatItWasGiven) {
  auto bytes = random_bytes(5 * HashingWriter::block_size + 3);
  Recorded got;
  {
    HashingWriter writer(recording(got));
    for (std::size_t at = 0; at < bytes.size(); at += 16384)
      ASSERT_TRUE(writer.write({bytes.data() + at, std::min<std::size_t>(16384, bytes.size() - at)}));
  }
  // The destructor flushed every byte, including the final 3-byte partial block.
  EXPECT_EQ(got.all(), bytes);
}

}  // namespace
}  // namespace valdrune::sync
