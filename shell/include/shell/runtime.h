// The asynchronous runtime: a task pool and a pool for blocking work. Coroutines, executors and timers on
// these pools are in shell/coroutine.h.
#pragma once

#include <functional>
#include <memory>

namespace shell {

namespace detail {
struct RuntimePools;  // the Asio pools
}

class Runtime {
 public:
  // Worker counts default to the hardware's concurrency (at least 2) for tasks and 8 for blocking work.
  Runtime();
  Runtime(unsigned task_threads, unsigned blocking_threads);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Waits for the running work to finish; work not yet started is dropped.
  ~Runtime();

  // Runs fn as a task on the task pool.
  void spawn(std::function<void()> fn);
  // Runs fn on the blocking pool; for work that may wait on disk or network.
  void spawn_blocking(std::function<void()> fn);

  // What the functions of shell/coroutine.h run on.
  detail::RuntimePools& pools() { return *pools_; }

 private:
  std::unique_ptr<detail::RuntimePools> pools_;
};

}  // namespace shell
