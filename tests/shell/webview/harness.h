// A small application around the real shell for the web-view tests: pages in the app scheme, a "report"
// command through which pages hand back what they checked, and a deadline.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/builder.h"

namespace shell_test {

// Compresses the pages into an asset table; the bytes live as long as the process.
std::shared_ptr<const shell::AssetTable> make_assets(const std::map<std::string, std::string>& pages);

// Collects the pages' reports; ends the process with 1 on the first failed one or when the deadline passes
// with reports missing.
class Reports {
 public:
  Reports(std::set<std::string> expected, int deadline_seconds);
  // Records {name, ok, detail}; `on_report` runs (on the main thread) after each passing one.
  void record(const std::string& name, bool ok, const std::string& detail);
  void fail(const std::string& what);
  bool has(const std::string& name);
  bool complete();
  int count(const std::string& name);
  std::function<void(const std::string&)> on_report;

 private:
  std::mutex mutex_;
  std::set<std::string> expected_;
  std::multiset<std::string> seen_;
};

// A command handler that takes "report" and hands everything else to `more`.
shell::CommandHandler report_handler(Reports& reports, shell::CommandHandler more);

shell::Context make_context(std::vector<shell::WindowConfig> windows,
                            std::shared_ptr<const shell::AssetTable> assets);

// Serves `html` for every request on 127.0.0.1; returns the port.
int serve_loopback_page(std::string html);

}  // namespace shell_test
