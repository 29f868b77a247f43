// A value behind its own plain mutex: std::mutex never becomes unusable, so a thread that fails while holding
// the lock leaves the value as it was for the next holder.
#pragma once

#include <mutex>
#include <utility>

namespace valdrune {

template <typename T>
class Locked {
 public:
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    friend class Locked;
    Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <typename... Args>
  explicit Locked(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Waits for the lock; it is released when the guard goes.
  Guard lock() { return Guard(mutex_, value_); }
  // A copy taken under the lock.
  T copy() {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace valdrune
