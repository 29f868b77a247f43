/*
 * Gives the web-view scenarios their shared scaffolding. make_assets Brotli-compresses page texts
 * into an asset table, and make_context wraps windows and assets into a shell context with the
 * test grants and both global scripts. report_handler turns the "report" command into a call of
 * Reports::record. Reports counts passing reports by name and ends the process with status 1 on
 * the first failure; a detached thread ends it the same way once the deadline passes with an
 * expected name still unseen. on_report, when set, runs after each passing record, so a scenario
 * can chain its next step or finish there.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <brotli/encode.h>
#include <fmt/format.h>

#include "shell/invoke.h"
#include "shell/opener.h"
#include "site.h"
#include "test_grants.h"

namespace shell_test {

std::shared_ptr<const shell::AssetTable> make_assets(const std::map<std::string, std::string>& pages) {
  // Static so the compressed bytes outlive every table handed out; each table's spans point into
  // these vectors.
  static std::vector<std::vector<std::uint8_t>> storage;
  auto table = std::make_shared<shell::AssetTable>();
  storage.reserve(storage.size() + pages.size());
  for (const auto& [path, text] : pages) {
    // Sized from the encoder's worst-case bound plus 16 spare bytes, so any text's compressed form
    // fits.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    // Quality 5, default window, text mode; `size` goes in as the buffer's capacity and comes back
    // as the compressed length that the buffer is trimmed to.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    storage.push_back(std::move(out));
    table->files.emplace(path, std::span<const std::uint8_t>(storage.back()));
  }
  return table;
}

Reports::Reports(std::set<std::string> expected, int deadline_seconds) : expected_(std::move(expected)) {
  // The thread captures `this`, so a Reports must live until the process ends; the scenarios keep
  // theirs in a function-local static.
  std::thread([this, deadline_seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(deadline_seconds));
    std::lock_guard lock(mutex_);
    std::string missing;
    for (const auto& name : expected_) {
      if (!seen_.contains(name)) missing += " " + name;
    }
    fmt::print(stderr, "deadline passed; missing reports:{}\n", missing);
    std::fflush(stderr);
    // _Exit ends the process at once, without running destructors or atexit handlers.
    std::_Exit(1);
  }).detach();  // the process always ends before or at the deadline
}

void Reports::fail(const std::string& what) {
  fmt::print(stderr, "FAILED: {}\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

void Reports::record(const std::string& name, bool ok, const std::string& detail) {
  // fail does not return, so a failed report never reaches seen_ or on_report.
  if (!ok) fail(fmt::format("{}: {}", name, detail));
  fmt::print("ok {} {}\n", name, detail);
  std::fflush(stdout);
  {
    std::lock_guard lock(mutex_);
    seen_.insert(name);
  }
  // Runs outside the lock, so on_report may call complete, has or count without blocking on
  // mutex_.
  if (on_report) on_report(name);
}

bool Reports::has(const std::string& name) { return count(name) > 0; }

// seen_ is a multiset, so a name reported twice counts 2.
int Reports::count(const std::string& name) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(seen_.count(name));
}

bool Reports::complete() {
  std::lock_guard lock(mutex_);
  for (const auto& name : expected_) {
    if (!seen_.contains(name)) return false;
  }
  return true;
}

shell::CommandHandler report_handler(Reports& reports, shell::CommandHandler more) {
  return [&reports, more = std::move(more)](shell::Invoke& invoke) {
    // Any other command goes to `more`, or is declined with false when no `more` was given.
    if (invoke.command() != "report") return more ? more(invoke) : false;
    auto name = invoke.arg<std::string>("name", shell::read_string);
    auto ok = invoke.arg<bool>("ok", shell::read_bool);
    auto detail = invoke.optional_arg<std::string>("detail", shell::read_string);
    // name and ok are required; detail may be left out and is then recorded as empty text.
    if (!name || !ok || !detail) {
      reports.fail("malformed report: " + invoke.args().dump());
    }
    // The page's call is resolved before record runs, since record ends the process on a failure
    // and runs on_report on a pass.
    invoke.resolve(nullptr);
    reports.record(*name, *ok, detail->value_or(""));
    return true;
  };
}

shell::Context make_context(std::vector<shell::WindowConfig> windows,
                            std::shared_ptr<const shell::AssetTable> assets) {
  shell::Context context;
  context.config.product_name = "ShellTest";
  context.config.identifier = "example.shell.test";
  context.config.windows = std::move(windows);
  context.config.with_global_api = true;
  context.package.name = "ShellTest";
  context.package.version = shell::SemVer::parse("1.2.3").value();
  context.grants = test_grants();
  context.assets = std::move(assets);
  context.global_scripts = {std::string(shell::global_api_script()),
                            std::string(shell::opener::global_api_script())};
  // A 32×32 RGBA icon with every byte 0xff.
  shell::Icon icon{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0xff)};
  context.default_window_icon = icon;
  return context;
}

int serve_loopback_page(std::string html) {
  auto* site = new LoopbackSite("127.0.0.1");  // serves until the process ends
  site->serve({{"*", {std::move(html), "text/html; charset=utf-8", ""}}});
  return site->port();
}

}  // namespace shell_test
