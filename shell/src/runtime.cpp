/*
 * Runtime owns two asio thread pools: one for short tasks, coroutines and timers, and one for work
 * that blocks on disk or network. Free functions hand out each pool's executor and spawn
 * coroutines on the task pool. Destroying the Runtime stops both pools and then joins their
 * threads.
 */
#include <algorithm>
#include <exception>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "shell/coroutine.h"

namespace shell {

namespace detail {

struct RuntimePools {
  RuntimePools(unsigned task_threads, unsigned blocking_threads)
      : tasks(task_threads), blocking(blocking_threads) {}
  asio::thread_pool tasks;
  asio::thread_pool blocking;
};

}  // namespace detail

namespace {

// hardware_concurrency may report 0 or 1, so there are never fewer than two task threads.
unsigned default_task_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

Runtime::Runtime() : Runtime(default_task_threads(), 8) {}

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : pools_(std::make_unique<detail::RuntimePools>(task_threads, blocking_threads)) {}

// Both pools are stopped before either is joined, so no queued work starts during the joins; work
// not yet run is dropped.
Runtime::~Runtime() {
  pools_->tasks.stop();
  pools_->blocking.stop();
  pools_->tasks.join();
  pools_->blocking.join();
}

void Runtime::spawn(std::function<void()> fn) { asio::post(pools_->tasks, std::move(fn)); }

void Runtime::spawn_blocking(std::function<void()> fn) { asio::post(pools_->blocking, std::move(fn)); }

asio::any_io_executor executor(Runtime& runtime) { return runtime.pools().tasks.get_executor(); }

asio::any_io_executor blocking_executor(Runtime& runtime) { return runtime.pools().blocking.get_executor(); }

void spawn(Runtime& runtime, asio::awaitable<void> task) {
  // An exception that escapes the coroutine is rethrown from the completion handler, on a task
  // pool thread.
  asio::co_spawn(runtime.pools().tasks, std::move(task), [](std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
  });
}

asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration) {
  // The timer takes the awaiting coroutine's own executor, so sleep works on whichever pool runs
  // it.
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::steady_timer timer(Runtime& runtime) { return asio::steady_timer(runtime.pools().tasks); }

}  // namespace shell
