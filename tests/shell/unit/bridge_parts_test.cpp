// The bridge's message format, the event delivery script and the runtime's sleep.
#include <future>

#include <gtest/gtest.h>

#include "shell/builder.h"
#include "shell/coroutine.h"
#include "src/bridge_message.h"
#include "src/event_queue.h"
#include "src/label.h"

namespace {

// A call is a JSON object with string fields key, cmd and url, plus an args object or a base64
// bytes field. Without a bytes field the parsed call has no byte payload, and args keeps the given
// object.
TEST(BridgeMessage, ParsesJsonAndBytesCalls) {
  auto json = std::get<shell::BridgeCall>(
      shell::parse_bridge_message(
          R"({"key":"k","cmd":"get_settings","url":"app://localhost/","args":{"a":1}})")
          .value());
  EXPECT_EQ(json.key, "k");
  EXPECT_EQ(json.command, "get_settings");
  EXPECT_EQ(json.url, "app://localhost/");
  EXPECT_EQ(json.args, nlohmann::json({{"a", 1}}));
  EXPECT_FALSE(json.bytes);
  // The bytes field is base64, so "AQID/w==" must come back as exactly the four bytes compared
  // below.
  auto bytes = std::get<shell::BridgeCall>(
      shell::parse_bridge_message(R"({"key":"k","cmd":"c","url":"u","bytes":"AQID/w=="})").value());
  EXPECT_EQ(*bytes.bytes, (std::vector<std::uint8_t>{1, 2, 3, 255}));
  // A null args reads as an empty object, so a handler sees the same shape as for "{}".
  EXPECT_EQ(std::get<shell::BridgeCall>(
                shell::parse_bridge_message(R"({"key":"k","cmd":"c","url":"u","args":null})").value())
                .args,
            nlohmann::json::object());
}

// Every shape fault gives the same generic text: empty input, a non-object, a missing or
// non-numeric key, a missing url, base64 that is too short or holds a character outside the
// alphabet. An args value that parses but is not an object gets its own message, checked after the
// loop.
TEST(BridgeMessage, RefusesMalformedCalls) {
  for (const char* bad : {"", "[]", R"({"cmd":"c","url":"u"})", R"({"key":1,"cmd":"c","url":"u"})",
                          R"({"key":"k","cmd":"c"})", R"({"key":"k","cmd":"c","url":"u","bytes":"A"})",
                          R"({"key":"k","cmd":"c","url":"u","bytes":"A*=="})"}) {
    EXPECT_EQ(shell::parse_bridge_message(bad).error(), "malformed IPC message") << bad;
  }
  EXPECT_EQ(shell::parse_bridge_message(R"({"key":"k","cmd":"c","url":"u","args":[1]})").error(),
            "IPC arguments must be a JSON object");
}

// Padding decides the length of the last group: two "=" leave one byte, one "=" leaves two, none
// leaves three. One character followed by three "=" is refused.
TEST(BridgeMessage, Base64KeepsEveryLength) {
  EXPECT_EQ(shell::base64_decode("").value(), std::vector<std::uint8_t>{});
  EXPECT_EQ(shell::base64_decode("YQ==").value(), (std::vector<std::uint8_t>{'a'}));
  EXPECT_EQ(shell::base64_decode("YWI=").value(), (std::vector<std::uint8_t>{'a', 'b'}));
  EXPECT_EQ(shell::base64_decode("YWJj").value(), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_FALSE(shell::base64_decode("Y==="));
}

// A reply wraps a value under "value" and an error text under "error". is_app_url takes the app
// scheme's localhost host with or without a path, but not a host that only starts with
// "localhost", and not http.
TEST(BridgeMessage, RepliesAndLocalPages) {
  EXPECT_EQ(shell::encode_reply(nlohmann::json{{"x", 1}}), R"({"value":{"x":1}})");
  EXPECT_EQ(shell::encode_reply(std::unexpected(std::string("Command x not found"))),
            R"({"error":"Command x not found"})");
  EXPECT_TRUE(shell::is_app_url("app://localhost/index.html"));
  EXPECT_TRUE(shell::is_app_url("app://localhost"));
  EXPECT_FALSE(shell::is_app_url("app://localhost.evil.example/"));
  EXPECT_FALSE(shell::is_app_url("http://localhost/"));
}

// push returns true only for the first event after a take, the one that must schedule a flush;
// later pushes in the same burst return false. take empties the queue, so "d" starts a new burst
// and returns true again.
TEST(EventQueue, OneFlushPerBurstInOrderAndByTarget) {
  shell::EventQueue queue;
  EXPECT_TRUE(queue.push({"a", "1", std::nullopt}));
  // An event with a target label goes only to that window, while events without one go to every
  // window. The payload is JSON text and is inserted as given, "</script>" included.
  EXPECT_FALSE(queue.push({"b", R"({"k":"</script>"})", std::string("game")}));
  EXPECT_FALSE(queue.push({"c", "null", std::nullopt}));
  auto events = queue.take();
  EXPECT_TRUE(queue.push({"d", "2", std::nullopt}));
  const std::string prefix = "window.__SHELL_EVENT_INTERNALS__&&window.__SHELL_EVENT_INTERNALS__.deliver(";
  // "b" is left out because it targets "game"; the other events keep their push order.
  EXPECT_EQ(shell::delivery_script(events, "main"), prefix + R"([["a",1],["c",null]]);)");
  EXPECT_EQ(shell::delivery_script(events, "game"),
            prefix + R"([["a",1],["b",{"k":"</script>"}],["c",null]]);)");
  // When no event in the span reaches the window, the script is empty and there is nothing to
  // evaluate.
  EXPECT_EQ(shell::delivery_script(std::span(events).subspan(1, 1), "main"), "");
  EXPECT_TRUE(shell::valid_label("sync-progress"));
  EXPECT_TRUE(shell::valid_label("a/b:c_d"));
  // The empty label, the one with a space and the one with quote and parenthesis characters are
  // all refused.
  EXPECT_FALSE(shell::valid_label(""));
  EXPECT_FALSE(shell::valid_label("a b"));
  EXPECT_FALSE(shell::valid_label("x\");alert(1)//"));
}

// The sleeper waits an hour on the single task thread. The worker must still finish within ten
// seconds, which it can only do if sleep yields the thread instead of blocking it. run_blocking
// hands the callable's result, 42, back to the coroutine that awaits it.
TEST(Runtime, SleepHoldsNoWorkerAndBlockingWorkResumesWithItsValue) {
  shell::Runtime runtime(1, 1);
  std::promise<void> sleeper_started;
  std::atomic<bool> sleeper_done{false};
  std::promise<int> result;
  // Coroutine lambdas keep their captures in the closure, so the closures must outlive the coroutines.
  auto sleeper = [&]() -> asio::awaitable<void> {
    sleeper_started.set_value();
    co_await shell::sleep(std::chrono::hours(1));
    sleeper_done = true;
  };
  auto worker = [&]() -> asio::awaitable<void> {
    int value = co_await shell::run_blocking(runtime, [] { return 6 * 7; });
    result.set_value(value);
  };
  shell::spawn(runtime, sleeper());
  sleeper_started.get_future().wait();
  // With one task thread, this coroutine runs only if the sleeping one gave its thread back.
  shell::spawn(runtime, worker());
  auto future = result.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), 42);
  // The hour-long sleep is still pending, so the worker's result did not depend on it.
  EXPECT_FALSE(sleeper_done);
}

// Only one state per type may be managed. A second int makes the process exit with code 101 and a
// message containing "is already managed", while an int and a string can be managed together.
// EXPECT_EXIT runs the statement in a child process, so that exit does not end the test run.
TEST(Builder, SecondStateOfATypeIsFatal) {
  EXPECT_EXIT(shell::Builder().manage(1).manage(2), testing::ExitedWithCode(101), "is already managed");
  shell::Builder().manage(1).manage(std::string("other type"));
}

}  // namespace
