// The asynchronous runtime: a task pool, a pool for blocking work and timers, on Asio.
#pragma once

#include <chrono>
#include <functional>
#include <type_traits>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace shell {

class Runtime {
 public:
  // Worker counts default to the hardware's concurrency (at least 2) for tasks and 8 for blocking work.
  Runtime();
  Runtime(unsigned task_threads, unsigned blocking_threads);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Waits for the running work to finish; work not yet started is dropped.
  ~Runtime();

  asio::any_io_executor executor();           // the task pool
  asio::any_io_executor blocking_executor();  // the pool for blocking work

  // Runs fn as a task on the task pool.
  void spawn(std::function<void()> fn);
  // Runs a coroutine on the task pool; an exception escaping it ends the process (a defect, not an answer).
  // Hand state to a coroutine function as by-value parameters: a lambda coroutine's captures live in the
  // closure object, which is gone once spawn returns.
  void spawn(asio::awaitable<void> task);
  // Runs fn on the blocking pool; for work that may wait on disk or network.
  void spawn_blocking(std::function<void()> fn);

  // From a coroutine on the task pool: runs fn on the blocking pool and resumes with its result, so no task
  // worker waits meanwhile.
  template <class F>
  asio::awaitable<std::invoke_result_t<F>> run_blocking(F fn) {
    using R = std::invoke_result_t<F>;
    co_return co_await asio::co_spawn(
        blocking_executor(), [f = std::move(fn)]() mutable -> asio::awaitable<R> { co_return f(); },
        asio::use_awaitable);
  }

  // Sleeps without holding a worker.
  asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

  // A timer on the task pool.
  asio::steady_timer timer();

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

}  // namespace shell
