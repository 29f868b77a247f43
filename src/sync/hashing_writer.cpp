#include "sync/hashing_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace valdrune::sync {
namespace {

// Waking the other thread for every block costs more than the block itself on a busy machine: the thread is
// woken once a few blocks wait, the caller once half the ring is free again.
constexpr std::uint64_t wake_thread_at = 8;
constexpr std::uint64_t wake_caller_at = HashingWriter::ring_blocks / 2;

}  // namespace

HashingWriter::~HashingWriter() { stop(); }

bool HashingWriter::start_thread() {
  try {
    ring_ = std::make_unique_for_overwrite<char[]>(ring_blocks * block_size);
    thread_ = std::thread(&HashingWriter::drain, this);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  ring_.reset();
  return false;
}

std::optional<std::string> HashingWriter::write_and_hash(std::span<const char> block) {
  auto written = sink_(block);
  if (!written) return std::move(written.error());
  sha_.update(block.data(), block.size());
  return std::nullopt;
}

std::expected<void, std::string> HashingWriter::write(std::span<const char> data) {
  // The thread is tried once, at the second block; without it every block is handled here.
  if (!thread_.joinable()) {
    if (calls_++ != 1 || !start_thread()) {
      for (; !data.empty() && !error_; data = data.subspan(std::min(data.size(), block_size)))
        error_ = write_and_hash(data.first(std::min(data.size(), block_size)));
      if (error_) return std::unexpected(*error_);
      return {};
    }
  }
  while (!data.empty()) {
    if (filled_ == 0) {
      std::unique_lock lock(mutex_);
      if (handed_ - done_ == ring_blocks && !error_) {
        caller_waiting_ = true;
        drained_.wait(lock, [&] { return handed_ - done_ <= wake_caller_at || error_; });
        caller_waiting_ = false;
      }
      if (error_) return std::unexpected(*error_);
    }
    // Only this thread moves handed_, and the slot stays free until it does.
    std::size_t n = std::min(data.size(), block_size - filled_);
    std::memcpy(slot(handed_) + filled_, data.data(), n);
    filled_ += n;
    data = data.subspan(n);
    if (filled_ == block_size) hand_over();
  }
  return {};
}

void HashingWriter::hand_over() {
  sizes_[handed_ % ring_blocks] = filled_;
  filled_ = 0;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    ++handed_;
    wake = thread_waiting_ && handed_ - done_ >= wake_thread_at;
  }
  if (wake) queued_.notify_one();
}

void HashingWriter::drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (done_ == handed_ || error_) {
      if (closing_ || error_) break;
      thread_waiting_ = true;
      queued_.wait(lock, [&] { return handed_ - done_ >= wake_thread_at || closing_; });
      thread_waiting_ = false;
      continue;
    }
    std::uint64_t block = done_;
    lock.unlock();
    auto failed = write_and_hash({slot(block), sizes_[block % ring_blocks]});
    lock.lock();
    ++done_;
    if (failed) error_ = std::move(failed);
    if (caller_waiting_ && (handed_ - done_ <= wake_caller_at || error_)) drained_.notify_one();
  }
  if (caller_waiting_) drained_.notify_one();
}

void HashingWriter::stop() {
  if (!thread_.joinable()) return;
  if (filled_ > 0) hand_over();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

std::expected<std::string, std::string> HashingWriter::finish() {
  stop();
  if (error_) return std::unexpected(*error_);
  return sha_.hex_digest();
}

}  // namespace valdrune::sync
