// Writes a stream of bytes in blocks of 64 KiB and computes their SHA-256 on a second thread, so that
// receiving a large download overlaps writing and hashing it. The bytes are gathered into the blocks of a
// small ring (bounded memory); the thread writes it and then hashes exactly the bytes it wrote, in order. The
// first block is written and hashed by the caller, so a body of one block starts no thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "sync/sha256.h"

namespace valdrune::sync {

class HashingWriter {
 public:
  // Writes all of a block, or gives the error text.
  using Sink = std::function<std::expected<void, std::string>(std::span<const char>)>;

  static constexpr std::size_t block_size = 65536;
  static constexpr std::size_t ring_blocks = 32;  // 2 MiB in flight at most

  explicit HashingWriter(Sink sink) : sink_(std::move(sink)) {}
  // Writes what is still queued (unless a write failed) and joins the thread.
  ~HashingWriter();
  HashingWriter(const HashingWriter&) = delete;
  HashingWriter& operator=(const HashingWriter&) = delete;

  // Queues the bytes; waits only while the ring is full. Once a write has failed, gives its error.
  std::expected<void, std::string> write(std::span<const char> data);
  // After the last write: 64 lower-case hexadecimal digits of every byte written, or the first write error.
  // Every write has been made when it returns. Call once.
  std::expected<std::string, std::string> finish();

 private:
  bool start_thread();
  std::optional<std::string> write_and_hash(std::span<const char> block);  // the error text, if any
  void drain();                                                            // the thread's loop
  void hand_over();  // the slot being filled goes to the thread
  void stop();
  char* slot(std::uint64_t block) const { return ring_.get() + (block % ring_blocks) * block_size; }

  Sink sink_;
  Sha256 sha_;               // the thread's alone while it runs
  std::uint64_t calls_ = 0;  // calls of write() before the thread runs
  std::unique_ptr<char[]> ring_;
  std::size_t sizes_[ring_blocks] = {};
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable drained_;
  std::size_t filled_ = 0;    // bytes in the slot being filled
  std::uint64_t handed_ = 0;  // blocks put into the ring so far
  std::uint64_t done_ = 0;    // blocks written and hashed so far
  bool closing_ = false;
  bool caller_waiting_ = false;
  bool thread_waiting_ = false;
  std::optional<std::string> error_;  // the first write error
  std::thread thread_;
};

}  // namespace valdrune::sync
