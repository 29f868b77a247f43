#include "shell/runtime.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <asio/post.hpp>

namespace shell {
namespace {

unsigned default_task_threads() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace

Runtime::Runtime() : Runtime(default_task_threads(), 8) {}

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_threads), blocking_(blocking_threads) {}

Runtime::~Runtime() {
  tasks_.stop();
  blocking_.stop();
  tasks_.join();
  blocking_.join();
}

asio::any_io_executor Runtime::executor() { return tasks_.get_executor(); }

asio::any_io_executor Runtime::blocking_executor() { return blocking_.get_executor(); }

void Runtime::spawn(std::function<void()> fn) { asio::post(tasks_, std::move(fn)); }

void Runtime::spawn(asio::awaitable<void> task) {
  asio::co_spawn(tasks_, std::move(task), [](std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
  });
}

void Runtime::spawn_blocking(std::function<void()> fn) { asio::post(blocking_, std::move(fn)); }

asio::awaitable<void> Runtime::sleep(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::steady_timer Runtime::timer() { return asio::steady_timer(tasks_); }

}  // namespace shell
