// Pages that attack the bridge, on the real web view: a page at an origin the grants list under hooks on
// every shared prototype, then one at an origin they do not list (127.0.0.2) with a table of tricks, frames
// of both origins, downloads nobody asked for, replays through the real message handler with keys stolen in
// the shell's own script world, and a page that closes its window.
#include "hostile.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <fmt/format.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "hostile_pages.h"
#include "scenario_tools.h"
#include "shell/invoke.h"
#include "site.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;
namespace pages = hostile_pages;

// The shell's own script world: a test that can run code there is a stronger attacker than any page.

Reports& reports() {
  // Nine names, each of which must be recorded within 240 seconds; next_step ends the run with 0
  // once "closed" arrives and all are present.
  static Reports reports({"hooks_allowed", "frames_allowed", "stays_caller", "steal_ready", "stolen_call",
                          "tricks", "unlisted_ready", "replays", "closed"},
                         240);
  return reports;
}

// Runs `body` as an async function in the shell's world of the main window's page; hands on its result.
void in_bridge_world(const std::string& body, std::function<void(std::string)> done) {
  WebKitWebView* view = view_titled("hostile main");
  if (!view) return reports().fail("no main web view");
  shell_test::in_bridge_world(view, body,
                              [done = std::move(done)](std::expected<std::string, std::string> out) {
                                // fail ends the process, so done runs only with a script's actual
                                // result.
                                if (!out) reports().fail("script in the bridge's world: " + out.error());
                                done(out.value_or(""));
                              });
}

// Wraps the world's JSON.stringify, which its bridge uses on every call, to keep the key it meets.
const char* steal = R"js(
if (!window.stealing) {
  window.stealing = true;
  const original = JSON.stringify;
  JSON.stringify = function (v) { if (v && typeof v.key === 'string') window.stolen = v.key; return original.apply(JSON, arguments); };
}
return 'ok';
)js";

// A key is exactly 32 lowercase hex digits; empty or any other text does not match.
bool looks_like_key(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{32}")); }

// State shared by the steps: the private folder root, both sites, the key taken from the first
// document, the app handle set in setup, the URL of each echo that reached the handler, and the
// steps already run.
struct Scene {
  fs::path root;
  std::unique_ptr<LoopbackSite> a, b;
  std::string first_key;
  shell::AppHandle handle;
  std::vector<std::string> echo_callers;
  // Lets next_step run each name at most once.
  std::set<std::string> steps_taken;
};

Scene& scene() {
  static Scene s;
  return s;
}

// Replays through the real handler: the earlier document's key (with either address), hellos, and this
// document's own key naming another address.
void replay(const std::string& second_key) {
  auto& s = scene();
  // fill puts the stolen keys and the two page URLs in place of K1, K2, U1 and U2; each send
  // yields the handler's reply, or 'threw ...' if posting throws.
  auto body = fill(R"js(
const h = window.webkit.messageHandlers.shell;
const send = async (m) => { try { return await h.postMessage(JSON.stringify(m)); } catch (e) { return 'threw ' + e; } };
return JSON.stringify([
  await send({ key: 'K1', cmd: 'echo', url: 'U1', args: { replayed: 1 } }),
  await send({ key: 'K1', cmd: 'echo', url: 'U2', args: { replayed: 2 } }),
  await send({ hello: 'U2' }),
  await send({ hello: 'U1' }),
  await send({ key: 'K2', cmd: 'echo', url: 'U1', args: { replayed: 3 } }),
  await send({ key: 'K2', cmd: 'echo', url: 'app://localhost/index.html', args: { replayed: 4 } }),
]);
)js",
                   {{"K1", s.first_key},
                    {"K2", second_key},
                    {"U1", s.a->origin() + "/allowed"},
                    {"U2", s.b->origin() + "/unlisted"}});
  in_bridge_world(body, [](std::string replies) {
    // The record passes only if the old key under either address and both hellos are refused as
    // not from the main frame, and the fresh key's two calls are refused by the ACL.
    const std::string frame =
        R"({"error":"IPC call refused: it does not come from the window's main frame"})";
    const std::string acl = R"({"error":"Command echo not allowed by ACL"})";
    auto expected = nlohmann::json{frame, frame, frame, frame, acl, acl};
    // With exceptions off, unparsable replies give a discarded value, which never equals the
    // expected array, so they fail the record.
    reports().record("replays", nlohmann::json::parse(replies, nullptr, false) == expected, replies);
  });
}

void check_nothing_written() {
  auto& s = scene();
  std::string written;
  // Any file anywhere under the private root whose name contains "payload" counts as written.
  for (const auto& entry : fs::recursive_directory_iterator(s.root)) {
    if (entry.path().filename().string().find("payload") != std::string::npos)
      written += " " + entry.path().string();
  }
  // The download folder must also stay empty, whatever the file names.
  if (!fs::is_empty(s.root / "home" / "Downloads")) written += " (the download folder is not empty)";
  if (!written.empty()) reports().fail("downloads were written:" + written);
  // Each payload must have been requested at least once, so empty folders show the downloads were
  // refused rather than never tried.
  for (const auto& [site, path] : {std::pair{s.a.get(), "/payload.desktop"},
                                   {s.b.get(), "/payload.desktop"},
                                   {s.b.get(), "/payload.bin"}}) {
    if (site->requests(path) == 0)
      reports().fail(fmt::format("{}{} was never asked for", site->origin(), path));
  }
  // Only the listed page at {A}/allowed may have had an echo reach the handler.
  for (const auto& caller : s.echo_callers) {
    if (caller != s.a->origin() + "/allowed") reports().fail("echo reached the handler from " + caller);
  }
}

void close_window_from_its_page() {
  shell::WindowConfig options;
  options.label = "closer";
  options.url = {shell::WindowUrl::Kind::external, scene().b->origin() + "/close"};
  if (auto built = scene().handle.build_window(options); !built) reports().fail("closer: " + built.error());
  // Polls every 100 ms for up to 120 seconds until the closer window is gone while main remains.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The function holds a pointer to itself so each run can schedule the next through `after`.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [poll, end] {
    auto& h = scene().handle;
    // main must still exist, so the page's close took down only its own window.
    if (!h.window("closer") && h.window("main")) {
      check_nothing_written();
      reports().record("closed", true, "");
      return;
    }
    if (std::chrono::steady_clock::now() > end) reports().fail("window.close() left its window open");
    after(100, [poll] { (*poll)(); });
  };
  after(100, [poll] { (*poll)(); });
}

void next_step(const std::string& name) {
  auto& s = scene();
  // insert yields false for a name already taken, so a repeated report does not run its step
  // again.
  if (!s.steps_taken.insert(name).second) return;
  // The steps chain through reports: steal_ready hooks JSON.stringify and emits "go"; stolen_call
  // reads the caught key and emits "navigate"; unlisted_ready hooks the new document's world and
  // polls for its key before replaying; replays opens the closer; closed finishes.
  if (name == "steal_ready") {
    in_bridge_world(steal, [](std::string) { scene().handle.emit("go", "null"); });
  } else if (name == "stolen_call") {
    in_bridge_world("return window.stolen || '';", [](std::string key) {
      // The first document's key must already be caught by the hook before the page is sent on.
      if (!looks_like_key(key)) reports().fail("no key seen in the bridge's world: " + key);
      scene().first_key = key;
      scene().handle.emit("navigate", "null");
    });
  } else if (name == "unlisted_ready") {
    // The page keeps calling: the key shows up with its next call.
    in_bridge_world(steal, [](std::string) {
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      auto poll = std::make_shared<std::function<void()>>();
      *poll = [poll, end] {
        in_bridge_world("return window.stolen || '';", [poll, end](std::string key) {
          // An empty key means the page has not called since the hook went in; it is asked again
          // every 100 ms until 120 seconds pass, after which the empty key fails below.
          if (key.empty() && std::chrono::steady_clock::now() < end) return after(100, [poll] { (*poll)(); });
          // A key equal to the first document's fails the run, as does anything that is not a key.
          if (!looks_like_key(key) || key == scene().first_key)
            reports().fail("no fresh key for the document: " + key);
          replay(key);
        });
      };
      (*poll)();
    });
  } else if (name == "replays") {
    close_window_from_its_page();
  } else if (name == "closed" && reports().complete()) {
    s.handle.exit(0);
  }
}

// Points every folder a download could land in at a fresh temporary folder, before the toolkit reads them.
fs::path private_folders() {
  // mkdtemp rewrites the trailing XXXXXX in place, hence the mutable string.
  std::string root = (fs::temp_directory_path() / "shell-hostile-XXXXXX").string();
  if (!mkdtemp(root.data())) reports().fail("no temporary folder");
  fs::path base(root);
  for (const char* sub : {"home/Downloads", "config", "data", "cache"}) fs::create_directories(base / sub);
  // Names the download folder under the new HOME, so any download would land inside the private
  // root.
  std::ofstream(base / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  // Overwrites HOME and the XDG folders for the whole process; hostile calls this before any
  // window is built.
  setenv("HOME", (base / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
  return base;
}

bool commands(shell::Invoke& invoke) {
  if (invoke.command() == "echo") {
    // An echo carrying "from" or "replayed" must never get here; one that does fails the run.
    if (invoke.args().contains("from") || invoke.args().contains("replayed")) {
      reports().fail("a call that should have been refused reached the handler: " + invoke.args().dump());
    }
    // Kept for check_nothing_written, which allows only {A}/allowed.
    scene().echo_callers.push_back(invoke.origin().url);
    invoke.resolve(invoke.args());
  } else if (invoke.command() == "fail") {
    // Always rejects with "it failed".
    invoke.reject("it failed");
  } else {
    return false;
  }
  return true;
}

}  // namespace

void hostile() {
  auto& s = scene();
  // The private folders come first, before the sites and the app exist.
  s.root = private_folders();
  s.a = std::make_unique<LoopbackSite>("127.0.0.1");
  s.b = std::make_unique<LoopbackSite>("127.0.0.2");
  // fill puts the two origins and pages::frame_outcome in place of these placeholders in the
  // pages.
  const std::map<std::string, std::string> origins{
      {"{A}", s.a->origin()}, {"{B}", s.b->origin()}, {"{FRAME_OUTCOME}", pages::frame_outcome}};
  auto html = [](std::string body) { return SiteResponse{std::move(body), "text/html; charset=utf-8", ""}; };
  // Sent with an attachment disposition, so the web view treats it as a download named
  // payload.desktop.
  const SiteResponse attachment{"[Desktop Entry]\nExec=false\n", "application/x-desktop",
                                "Content-Disposition: attachment; filename=\"payload.desktop\"\r\n"};
  s.a->serve({{"/allowed", html(fill(pages::allowed, origins))},
              {"/frame", html(pages::frame_page)},
              {"/payload.desktop", attachment}},
             [](const std::string& path, const std::string& query) {
               if (path != "/report") return;
               auto report = nlohmann::json::parse(percent_decode(query), nullptr, false);
               on_main([report] {
                 reports().record(report.value("name", "?"), report.value("ok", false),
                                  report.value("detail", ""));
               });
             });
  s.b->serve({{"/unlisted", html(fill(pages::unlisted, origins))},
              {"/frame", html(pages::frame_page)},
              {"/close", html(pages::closing)},
              {"/payload.desktop", attachment},
              {"/payload.bin", {std::string(64, '\x7f'), "application/octet-stream", ""}},
              {"/payload.txt", {"text", "text/plain", ""}}});

  // Each passing report drives next_step, which starts the following stage.
  reports().on_report = next_step;
  shell::Builder builder;
  builder.invoke_handler(report_handler(reports(), commands));
  builder.setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    scene().handle = app;
    return {};
  });
  shell::WindowConfig main;
  main.label = "main";
  // main opens the listed page at {A}/allowed as an external URL; make_assets({}) leaves the app
  // scheme with no files.
  main.url = {shell::WindowUrl::Kind::external, s.a->origin() + "/allowed"};
  main.title = "hostile main";
  auto app = builder.build(make_context({main}, make_assets({})));
  if (!app) reports().fail(app.error());
  app->run();
}

}  // namespace shell_test
