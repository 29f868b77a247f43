/*
 * Tests the shared application state and ensure_local_server, which starts the local server once
 * per AppState and hands every caller its port. Settings and the server slot are reached through
 * lock(), and settings also through copy(). The starter is passed in so a test can count calls,
 * fail on purpose or slow down to make callers overlap; the last two server tests use the real
 * start instead.
 */
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "local_server/server.h"
#include "store/settings_store.h"
#include "temp_folder.h"

namespace valdrune {
namespace {

TEST(AppState, HoldsTheSettingsItWasGivenAndAnEmptyServerSlot) {
  ClientSettings settings = default_settings();
  settings.master_volume = 0.5f;
  TempFolder home;
  AppState state(DataFolders::below(home.path()), settings);
  EXPECT_EQ(state.settings.copy(), settings);
  // A fresh state has no server recorded.
  EXPECT_FALSE(state.server.lock()->has_value());
  // A change made through the lock shows in a later copy.
  state.settings.lock()->fullscreen = true;
  EXPECT_TRUE(state.settings.copy().fullscreen);
}

TEST(EnsureLocalServer, StartsOnceAndGivesTheSamePortAfterwards) {
  TempFolder home;
  AppState state(DataFolders::below(home.path()), default_settings());
  int starts = 0;
  LocalServerStarter start = [&]() -> std::expected<LocalServer, std::string> {
    ++starts;
    return LocalServer{nullptr, 4242};
  };
  EXPECT_EQ(ensure_local_server(state, start), 4242);
  EXPECT_EQ(ensure_local_server(state, start), 4242);
  // The second call finds the recorded server and does not call start again.
  EXPECT_EQ(starts, 1);
  ASSERT_TRUE(state.server.lock()->has_value());
  EXPECT_EQ((*state.server.lock())->port, 4242);
}

TEST(EnsureLocalServer, AFailedStartRecordsNothingAndTheNextCallTriesAgain) {
  TempFolder home;
  AppState state(DataFolders::below(home.path()), default_settings());
  int starts = 0;
  LocalServerStarter start = [&]() -> std::expected<LocalServer, std::string> {
    if (++starts <= 2) return std::unexpected(std::string("Address already in use (os error 98)"));
    return LocalServer{nullptr, 5151};
  };
  EXPECT_EQ(ensure_local_server(state, start),
            std::unexpected(std::string("Address already in use (os error 98)")));
  EXPECT_FALSE(state.server.lock()->has_value());
  // Second failure, starts is 2; the third call succeeds with 5151 and the fourth reuses it, so
  // starts stays 3.
  EXPECT_FALSE(ensure_local_server(state, start));
  EXPECT_EQ(ensure_local_server(state, start), 5151);
  EXPECT_EQ(ensure_local_server(state, start), 5151);
  EXPECT_EQ(starts, 3);
}

TEST(EnsureLocalServer, ConcurrentFirstCallersStartOneServer) {
  TempFolder home;
  AppState state(DataFolders::below(home.path()), default_settings());
  // Atomic because the starter runs on the caller threads.
  std::atomic<int> starts{0};
  LocalServerStarter start = [&]() {
    ++starts;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the other caller arrive meanwhile
    return local_server::start_local_server(public_cache_dir(state.folders));
  };
  std::vector<std::expected<std::uint16_t, std::string>> ports(4);
  {
    std::vector<std::jthread> callers;
    // Each jthread joins when the vector is destroyed at the closing brace, so all four results
    // are in place before the checks.
    for (auto& port : ports) callers.emplace_back([&] { port = ensure_local_server(state, start); });
  }
  EXPECT_EQ(starts.load(), 1);
  ASSERT_TRUE(ports[0]) << ports[0].error();
  EXPECT_NE(*ports[0], 0);
  // Every caller, including those that waited on the first start, gets the same port.
  for (const auto& port : ports) EXPECT_EQ(port, ports[0]);
}

TEST(EnsureLocalServer, TwoThreadsWithTheRealStartGetOneServer) {
  TempFolder home;
  AppState state(DataFolders::below(home.path()), default_settings());
  std::expected<std::uint16_t, std::string> a, b;
  {
    std::jthread first([&] { a = ensure_local_server(state); });
    std::jthread second([&] { b = ensure_local_server(state); });
  }
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a, b);
  // A later call on the same state returns the port already recorded.
  EXPECT_EQ(ensure_local_server(state), a);
}

TEST(LocalAssetOrigin, IsTheLoopbackAddressWithThePort) {
  EXPECT_EQ(local_asset_origin_text(8080), "http://127.0.0.1:8080");
  EXPECT_EQ(local_asset_origin_text(65535), "http://127.0.0.1:65535");
}

}  // namespace
}  // namespace valdrune
