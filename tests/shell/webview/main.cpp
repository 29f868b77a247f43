// The shell on the real web view under Xvfb. One scenario per process (the toolkit starts once per process),
// chosen by the first argument; the process's exit code is the verdict (0, or 7 for "exit").
#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "app_scheme.h"
#include "harness.h"
#include "hostile.h"
#include "pages.h"
#include "shell/coroutine.h"
#include "shell/invoke.h"
#include "shell/opener.h"

namespace {

using shell_test::Reports;
namespace pages = shell_test::pages;

// Every window built this way loads an app-relative address under the title "Shell test", which
// the plugins check in main_js compares against the result of current.title().
shell::WindowConfig window_config(std::string label, std::string url) {
  shell::WindowConfig w;
  w.label = std::move(label);
  w.url = {shell::WindowUrl::Kind::app, std::move(url)};
  w.title = "Shell test";
  return w;
}

// The Invoke is taken by value, so after bridge_commands moves it in, the coroutine owns the call
// and answers it 50 ms later. The page's 'later' check expects exactly "answered later".
asio::awaitable<void> answer_later(shell::Invoke invoke) {
  co_await shell::sleep(std::chrono::milliseconds(50));
  invoke.resolve("answered later");
}

// Returns true when it has answered or taken over the call, and false for any other command so the
// caller can handle it. The error texts here are the ones the pages compare exactly: "it failed",
// and for needs_value whatever read_string reports, as the bytes and missing checks expect.
bool bridge_commands(shell::Invoke& invoke) {
  const auto& cmd = invoke.command();
  if (cmd == "echo") {
    invoke.resolve(invoke.args());
  } else if (cmd == "fail") {
    invoke.reject("it failed");
  } else if (cmd == "needs_value") {
    auto value = invoke.arg<std::string>("value", shell::read_string);
    // The comma operator rejects and then yields true, so a bad argument still counts as handled
    // and is not passed on.
    if (!value) return invoke.reject(value.error()), true;
    invoke.resolve(*value);
  } else if (cmd == "later") {
    auto& runtime = invoke.app().runtime();
    // The move hands the call to answer_later. invoke must not be used after this line, and
    // nothing uses it: the branch ends and the function returns true.
    shell::spawn(runtime, answer_later(std::move(invoke)));
  } else if (cmd == "start_burst") {
    auto app = invoke.app();
    for (int t = 0; t < 8; ++t) {
      // 8 blocking tasks of 250 emits each make the 2000 events that the burst check in main_js
      // counts. Each task emits its i values in rising order, which is the per-thread order the
      // page checks.
      app.runtime().spawn_blocking([app, t]() mutable {
        // The doubled braces are fmt escapes for literal braces, so t=3, i=7 gives {"t":3,"i":7}.
        for (int i = 0; i < 250; ++i) app.emit("burst", fmt::format(R"({{"t":{},"i":{}}})", t, i));
      });
    }
    // Resolves at once, before the tasks have finished emitting. The page does not rely on this
    // reply and waits for the 2000th event instead.
    invoke.resolve(nullptr);
  } else {
    return false;
  }
  return true;
}

// On a build failure it prints the error and leaves with code 1 through std::_Exit, so no
// destructors or atexit handlers run. Otherwise app->run() must not return, as the noreturn
// attribute requires.
[[noreturn]] void run(shell::Builder& builder, shell::Context context) {
  auto app = builder.build(std::move(context));
  if (!app) {
    fmt::print(stderr, "build failed: {}\n", app.error());
    std::_Exit(1);
  }
  app->run();
}

// Round trips, errors, the permission check, frames, assets, the global API, events and init scripts.
[[noreturn]] void bridge() {
  // The names are the reports that complete() waits for. The object is static so that the lambdas
  // below, which capture nothing, can still reach it.
  static Reports reports(
      {"module",       "echo",   "error_text", "not_found",  "acl",       "bytes",        "missing",
       "not_provided", "later",  "assets",     "global_api", "plugins",   "opener_scope", "event_self",
       "burst",        "iframe", "init_nav1",  "init_frame", "init_nav2", "init_reload"},
      240);
  // Filled in by the setup callback, so on_report can ask the app to exit with 0 once every listed
  // report is in.
  static shell::AppHandle handle;
  reports.on_report = [](const std::string&) {
    if (reports.complete()) handle.exit(0);
  };
  auto assets = shell_test::make_assets({{"/index.html", pages::index_html},
                                         {"/main.js", pages::main_js},
                                         {"/frame.html", pages::frame_html},
                                         {"/data.json", R"({"x":1})"},
                                         {"/nav1.html", pages::nav1_html},
                                         {"/nav2.html", pages::nav2_html}});
  shell::Builder builder;
  builder.plugin(shell::opener::plugin());
  builder.invoke_handler(shell_test::report_handler(reports, bridge_commands));
  builder.setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    handle = app;
    // Built from a runtime thread, as the launcher's game window is.
    app.runtime().spawn([app] {
      shell::WindowConfig options;
      options.label = "nav";
      options.url = {shell::WindowUrl::Kind::app, "nav1.html"};
      options.initialization_script = pages::init_script;
      if (auto built = app.build_window(options); !built) reports.fail("nav window: " + built.error());
    });
    return {};
  });
  // The main window loads index.html, which pulls in main.js and frame.html from the assets above.
  run(builder, shell_test::make_context({window_config("main", "index.html")}, assets));
}

// Events reaching two windows, label reuse, an external page on 127.0.0.1, exit when the last window closes.
[[noreturn]] void windows() {
  // The two atomics below make sure that "hello" is emitted once and that label reuse is tried
  // once, however many reports arrive.
  static Reports reports(
      {"ready_main", "ready_second", "hello_main", "hello_second", "label_reuse", "reopened", "remote"}, 240);
  static shell::AppHandle handle;
  static std::atomic<bool> said_hello{false};
  static std::atomic<bool> reusing{false};
  reports.on_report = [](const std::string& name) {
    // Once both windows have said ready, "hello" is emitted to every window from a separate
    // thread, which is joined before on_report returns.
    if (reports.has("ready_main") && reports.has("ready_second") && !said_hello.exchange(true)) {
      std::thread([] { handle.emit("hello", R"({"to":"all"})"); }).join();
    }
    // After the second window has heard hello, building another window labelled "second" must fail
    // with this exact text. The code then closes that window, polls every 20 ms until the label is
    // free, and builds it again.
    if (name == "hello_second" && !reusing.exchange(true)) {
      shell::spawn(handle.runtime(), []() -> asio::awaitable<void> {
        shell::WindowConfig options;
        options.label = "second";
        options.url = {shell::WindowUrl::Kind::app, "listen.html"};
        auto refused = handle.build_window(options);
        if (refused || refused.error() != "a window with label `second` already exists") {
          reports.fail("second window with a label in use was not refused as expected");
        }
        handle.window("second")->close();
        while (handle.window("second")) co_await shell::sleep(std::chrono::milliseconds(20));
        auto built = handle.build_window(options);
        reports.record("label_reuse", built.has_value(), built ? "" : built.error());
      }());
    }
    // The rebuilt window loads listen.html and reports ready_second a second time; that second
    // report is what counts as "reopened".
    if (name == "ready_second" && reports.count("ready_second") == 2) reports.record("reopened", true, "");
    // Once every report is in, all three windows are closed; the scenario ends when the last of
    // them has closed.
    if (name != "reopened" && reports.complete()) {
      for (const char* label : {"main", "second", "remote"}) {
        if (auto w = handle.window(label)) w->close();
      }
    }
  };
  // A negative port means the loopback page could not be served, and this is reported as a
  // failure.
  int port = shell_test::serve_loopback_page(pages::remote_html);
  if (port < 0) reports.fail("no loopback port");
  auto assets = shell_test::make_assets({{"/listen.html", pages::listen_html}});
  shell::Builder builder;
  builder.invoke_handler(shell_test::report_handler(reports, bridge_commands));
  builder.setup([port](shell::AppHandle& app) -> std::expected<void, std::string> {
    handle = app;
    app.runtime().spawn([app, port] {
      shell::WindowConfig second;
      second.label = "second";
      second.url = {shell::WindowUrl::Kind::app, "listen.html"};
      if (auto built = app.build_window(second); !built) reports.fail("second window: " + built.error());
      shell::WindowConfig remote;
      remote.label = "remote";
      remote.url = {shell::WindowUrl::Kind::external, fmt::format("http://127.0.0.1:{}/game", port)};
      remote.initialization_script = "window.__remote_init = true;";
      if (auto built = app.build_window(remote); !built) reports.fail("remote window: " + built.error());
    });
    return {};
  });
  run(builder, shell_test::make_context({window_config("main", "listen.html")}, assets));
}

// A screenshot with a pixel check, then a page command that exits with code 7.
[[noreturn]] void exit_code() {
  // A single report, "painted", sent by paint_html after two animation frames.
  static Reports reports({"painted"}, 240);
  static shell::AppHandle handle;
  reports.on_report = [](const std::string&) {
    // The page has drawn its frames; the screen shows them once the compositor has passed them on.
    handle.runtime().spawn_blocking([] {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      std::string out;
      while (true) {
        out.clear();
        // With 2>&1, any error text from import also ends up in out, and so in the failure
        // message.
        if (auto* pipe = popen("import -window root -crop 1x1+300+300 -depth 8 txt:- 2>&1", "r")) {
          char buffer[512];
          while (auto n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
          pclose(pipe);
        }
        if (out.find("#1E90FF") != std::string::npos) break;
        if (std::chrono::steady_clock::now() > end)
          reports.fail("the page's colour is not on screen: " + out);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      handle.emit("shot", R"({"ok":true})");
    });
  };
  auto assets = shell_test::make_assets({{"/index.html", pages::paint_html}});
  shell::Builder builder;
  // quit reads the integer argument code and exits the app with it; paint_html sends 7, which
  // main's header names as the exit code for "exit".
  builder.invoke_handler(shell_test::report_handler(reports, [](shell::Invoke& invoke) {
    if (invoke.command() != "quit") return false;
    auto code = invoke.arg<std::int64_t>("code", shell::read_i64);
    if (!code) reports.fail(code.error());
    invoke.app().exit(static_cast<int>(*code));
    invoke.resolve(nullptr);
    return true;
  }));
  builder.setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    handle = app;
    return {};
  });
  run(builder, shell_test::make_context({window_config("main", "index.html")}, assets));
}

}  // namespace

// Each scenario function is noreturn, so only an unknown or missing first argument reaches the
// usage line and exit code 2.
int main(int argc, char** argv) {
  std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "bridge") bridge();
  if (scenario == "windows") windows();
  if (scenario == "exit") exit_code();
  if (scenario == "hostile") shell_test::hostile();
  if (scenario == "app_scheme") shell_test::app_scheme();
  fmt::print(stderr, "usage: {} bridge|windows|exit|hostile|app_scheme\n", argv[0]);
  return 2;
}
