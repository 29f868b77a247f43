// Coroutines and timers on the runtime's pools (Asio).
#pragma once

#include <chrono>
#include <type_traits>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "shell/runtime.h"

namespace shell {

asio::any_io_executor executor(Runtime& runtime);           // the task pool
asio::any_io_executor blocking_executor(Runtime& runtime);  // the pool for blocking work

// Runs a coroutine on the task pool; an exception escaping it ends the process (a defect, not an answer).
// Hand state to a coroutine function as by-value parameters: a lambda coroutine's captures live in the
// closure object, which is gone once spawn returns.
void spawn(Runtime& runtime, asio::awaitable<void> task);

// From a coroutine on the task pool: runs fn on the blocking pool and resumes with its result, so no task
// worker waits meanwhile.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(Runtime& runtime, F fn) {
  using R = std::invoke_result_t<F>;
  co_return co_await asio::co_spawn(
      blocking_executor(runtime), [f = std::move(fn)]() mutable -> asio::awaitable<R> { co_return f(); },
      asio::use_awaitable);
}

// Sleeps without holding a worker.
asio::awaitable<void> sleep(std::chrono::steady_clock::duration duration);

// A timer on the task pool.
asio::steady_timer timer(Runtime& runtime);

}  // namespace shell
