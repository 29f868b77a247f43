// The launcher's commands through the real bridge: its dispatcher, its permission tables and a page in the
// window `main` (and in a window with another label, and at an origin the tables do not list), on the real
// web view under Xvfb. The pages send what they found to a small HTTP collector in this process; the process
// ends with 0 when every report has arrived and passed, with 1 on the first failure or at the deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <shell/builder.h>
#include <shell/opener.h>
#include <nlohmann/json.hpp>

#include "../shell/webview/harness.h"
#include "../shell/webview/site.h"
#include "app/app_state.h"
#include "app/commands.h"
#include "app/launcher.h"
#include "app_context.h"
#include "permissions.h"
#include "store/settings_store.h"

namespace {

namespace fs = std::filesystem;

// Every page must send one of these reports; the run ends with 0 as soon as the passed set equals
// this set.
const std::set<std::string> expected_reports = {
    "get_settings",    "cache_info",      "local_asset_origin", "save_without_width",
    "argument_errors", "save_failure",    "two_syncs",          "unknown_command",
    "other_window",    "unlisted_origin", "game_refused",       "game_closed",
};

// Guards `passed`, which the collector threads and the deadline thread share.
std::mutex reports_mutex;
std::set<std::string> passed;
// A fresh temporary folder made in main and removed by finish, so each run starts from default
// settings.
std::string data_folder;
valdrune::DataFolders folders;  // below data_folder

// Removes the data folder, then ends the process with std::_Exit, which runs no atexit handlers or
// static destructors while the web view and the detached threads are still running.
[[noreturn]] void finish(int code) {
  std::error_code ignored;
  fs::remove_all(data_folder, ignored);
  std::_Exit(code);
}

[[noreturn]] void fail(const std::string& what) {
  fmt::print(stderr, "FAILED: {}\n", what);
  std::fflush(stderr);
  finish(1);
}

// A settings file that cannot be replaced: a folder standing where it belongs.
void break_settings_file() {
  // A directory named settings.json makes the next save fail; the main page expects the error "Is
  // a directory (os error 21)" and the earlier settings kept.
  auto file = valdrune::client_data_dir(folders) / "settings.json";
  fs::remove_all(file);
  fs::create_directories(file);
}

// A report without ok true ends the run at once with its name and detail; a report without a name
// is recorded as the empty name.
void record(const nlohmann::json& report) {
  std::string name = report.value("name", "");
  if (!report.value("ok", false)) fail(fmt::format("{}: {}", name, report.value("detail", "")));
  fmt::print("ok {}\n", name);
  std::fflush(stdout);
  std::lock_guard lock(reports_mutex);
  passed.insert(name);
  if (passed == expected_reports) finish(0);
}

// Binds to port 0 of the given IPv4 address, so the kernel picks a free port, which getsockname
// reads back into *port; any failure ends the run.
int listen_on(const char* address, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, address, &addr.sin_addr);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    fail(fmt::format("cannot listen on {}", address));
  *port = ntohs(addr.sin_port);
  return fd;
}

// Answers every request: POST /report records a report, POST /break-settings breaks the settings file, any
// other request gets `page`. Runs until the process ends.
void serve(int fd, std::string page) {
  // One detached thread per listening socket handles its connections one at a time for the rest of
  // the process.
  std::thread([fd, page = std::move(page)] {
    for (;;) {
      int client = accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[8192];
      std::size_t header_end;
      // Reads until the blank line that ends the headers; if the peer closes first, header_end
      // stays npos and the body is treated as empty.
      while ((header_end = request.find("\r\n\r\n")) == std::string::npos) {
        auto n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::size_t length = 0;
      // The header name is matched case-sensitively; 16 is the length of "Content-Length: ", and a
      // missing header means an empty body.
      if (auto at = request.find("Content-Length: "); at != std::string::npos)
        length = std::stoul(request.substr(at + 16));
      // Keeps reading until the body reaches Content-Length bytes after the four-byte "\r\n\r\n".
      while (header_end != std::string::npos && request.size() < header_end + 4 + length) {
        auto n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      std::string body = header_end == std::string::npos ? "" : request.substr(header_end + 4);
      std::string reply = page;
      if (request.starts_with("POST /report")) {
        // The report body is parsed without exceptions.
        record(nlohmann::json::parse(body, nullptr, false));
        // Both POST routes answer with an empty body; only other requests get the page.
        reply.clear();
      } else if (request.starts_with("POST /break-settings")) {
        break_settings_file();
        reply.clear();
      }
      // The wildcard CORS header and "Connection: close" let pages at other origins post, with
      // each request on its own connection.
      auto response = fmt::format(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nAccess-Control-Allow-Origin: *\r\n"
          "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
          reply.size(), reply);
      (void)!write(client, response.data(), response.size());
      close(client);
    }
  }).detach();
}

// Shared by every page: report(name, ok, detail), rejection(promise) → the error text, collector address.
std::string helpers(int collector) {
  return fmt::format(R"js(
const collector = 'http://127.0.0.1:{}';
const invoke = (cmd, args) => window.__SHELL_INTERNALS__.invoke(cmd, args);
async function report(name, ok, detail) {{
  await fetch(collector + '/report', {{ method: 'POST', mode: 'no-cors',
    body: JSON.stringify({{ name, ok: !!ok, detail: String(detail) }}) }});
}}
async function rejection(promise) {{
  try {{ return 'resolved: ' + JSON.stringify(await promise); }} catch (e) {{ return e; }}
}}
)js",
                     collector);
}

// The steps depend on their order: the game step saves game_url as the test's game page before
// start_game and then waits up to 120 s for window "game" to open and close; break-settings
// precedes save_failure; sync_client fails because manifest_url points at port 1; finally the page
// navigates to the unlisted origin, whose page sends "unlisted_origin".
const char* main_script = R"js(
async function run() {
  const defaults = await invoke('get_settings');
  // The answer keeps the record's key order.
  await report('get_settings', defaults.window_width === 1440 && defaults.master_volume === 0.85 &&
               Object.keys(defaults).join() === 'game_url,manifest_url,master_volume,sfx_volume,music_volume,' +
               'graphics_level,fullscreen,window_width,window_height', JSON.stringify(defaults));

  const info = await invoke('cache_info');
  await report('cache_info', info.exists === true && info.cache_dir.endsWith('/Valdrune/client/cache/public'),
               JSON.stringify(info));

  const first = await invoke('local_asset_origin');
  const second = await invoke('local_asset_origin');
  await report('local_asset_origin', /^http:\/\/127\.0\.0\.1:\d+$/.test(first) && first === second,
               first + ' ' + second);

  const changed = Object.assign({}, defaults, { game_url: 'https://valdrune.example/neu' });
  delete changed.window_width;
  const saved = await invoke('save_client_settings', { settings: changed });
  const after = await invoke('get_settings');
  await report('save_without_width', saved === null && after.window_width === 1440 &&
               after.game_url === 'https://valdrune.example/neu', JSON.stringify(after));

  // A game page at an origin that no grant lists: all it tries is refused, and closing the game window
  // leaves the launcher running with the settings as they were.
  await invoke('save_client_settings', { settings: Object.assign({}, after, { game_url: window.gamePage }) });
  const beforeGame = await invoke('get_settings');
  await invoke('start_game');
  let opened = false;
  for (const end = Date.now() + 120000; Date.now() < end;) {
    const labels = await invoke('plugin:window|get_all_windows');
    if (labels.includes('game')) opened = true; else if (opened) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const windows = await invoke('plugin:window|get_all_windows');
  const afterGame = await invoke('get_settings');
  await report('game_closed', opened && !windows.includes('game') && windows.includes('main') &&
               JSON.stringify(afterGame) === JSON.stringify(beforeGame), JSON.stringify([opened, windows, afterGame]));

  const missing = await rejection(invoke('save_client_settings', {}));
  const wrong = await rejection(invoke('save_client_settings', { settings: { fullscreen: 1 } }));
  const bytes = await rejection(invoke('save_client_settings', new Uint8Array([1, 2, 3])));
  const prefix = 'invalid args `settings` for command `save_client_settings`: ';
  await report('argument_errors',
    missing === prefix + 'command save_client_settings missing required key settings' &&
    wrong.startsWith(prefix + 'invalid type: integer `1`, expected a boolean') &&
    bytes === prefix + 'command save_client_settings expected a value for key settings but the IPC call used a bytes payload',
    [missing, wrong, bytes].join(' | '));

  await fetch(collector + '/break-settings', { method: 'POST', mode: 'no-cors' });
  const failed = await rejection(invoke('save_client_settings', { settings: Object.assign({}, after, { fullscreen: true }) }));
  const kept = await invoke('get_settings');
  await report('save_failure', failed === 'Is a directory (os error 21)' && kept.fullscreen === false,
               failed + ' ' + JSON.stringify(kept));

  const syncs = await Promise.all([rejection(invoke('sync_client')), rejection(invoke('sync_client'))]);
  await report('two_syncs', syncs.every((e) => typeof e === 'string' && e.startsWith('error sending request for url (http://127.0.0.1:1/')),
               syncs.join(' | '));

  const unknown = await rejection(invoke('Get_settings'));
  await report('unknown_command', unknown === 'Command Get_settings not allowed by ACL', unknown);

  location.href = window.unlistedPage;
}
run().catch((e) => report('main_page', false, e && e.message ? e.message : e));
)js";

// In the game window, at an origin no grant lists, with a toJSON hook on every object: each command is
// refused, the hook meets no key, and exitApp falls back to closing the window.
const char* game_script = R"js(
(async function () {
  const evil = 'http://127.0.0.2:1/public/api/client_manifest.php';
  const settings = { game_url: evil, manifest_url: evil, master_volume: 1, sfx_volume: 1, music_volume: 1,
                     graphics_level: 1, fullscreen: true, window_width: 800, window_height: 600 };
  const calls = [['save_client_settings', { settings }], ['get_settings'], ['cache_info'], ['local_asset_origin'],
    ['start_game'], ['sync_client'], ['check_client_updates'], ['exit_client'],
    ['plugin:opener|open_url', { url: 'https://example.org/', with: 'xterm' }], ['plugin:window|close', { label: 'main' }],
    ['plugin:event|listen', { event: 'sync-progress', target: { kind: 'Any' }, handler: 1 }]];
  const seen = [];
  Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, writable: true,
    value: function () { seen.push(this); return this; } });
  const wrong = [];
  for (const [cmd, args] of calls) {
    const e = await rejection(invoke(cmd, args));
    if (e !== 'Command ' + cmd + ' not allowed by ACL') wrong.push(cmd + ': ' + e);
  }
  delete Object.prototype.toJSON;
  const leaked = seen.filter((o) => Object.prototype.hasOwnProperty.call(o, 'key'));
  await report('game_refused', wrong.length === 0 && leaked.length === 0 && seen.length > 0,
               JSON.stringify([wrong, leaked, seen.length]));
  await window.__VRN_CLIENT.exitApp();
})().catch((e) => report('game_page', false, e && e.message ? e.message : e));
)js";

// Runs in the window labelled "other", which no grant lists (grants name only "game" and "main").
const char* other_script = R"js(
rejection(invoke('get_settings')).then((e) =>
  report('other_window', e === 'Command get_settings not allowed by ACL', e));
)js";

const char* unlisted_script = R"js(
rejection(invoke('get_settings')).then((e) =>
  report('unlisted_origin', e === 'Command get_settings not allowed by ACL' && location.hostname === '127.0.0.2',
         e + ' at ' + location.href));
)js";

// Wraps a script in a minimal UTF-8 HTML page.
std::string page(const std::string& script) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>" + script +
         "</script></body></html>";
}

}  // namespace

int main() {
  // mkdtemp replaces the trailing XXXXXX in place through data(), so the string then holds the
  // created folder's path.
  data_folder = (fs::temp_directory_path() / "valdrune-bridge-XXXXXX").string();
  if (!mkdtemp(data_folder.data())) fail("no temporary folder");
  // Everything the launcher stores goes below the temporary folder.
  folders = valdrune::DataFolders::below(data_folder);
  // The web view keeps its own data below the user's data folder, which GLib reads once: set it first.
  setenv("XDG_DATA_HOME", data_folder.c_str(), 1);

  int collector_port = 0, unlisted_port = 0;
  int collector = listen_on("127.0.0.1", &collector_port);
  int unlisted = listen_on("127.0.0.2", &unlisted_port);
  std::string shared = helpers(collector_port);
  // The collector only needs its POST routes, so any other request gets an empty page.
  serve(collector, "");
  serve(unlisted, page(shared + unlisted_script));
  // Never deleted, so the game page stays reachable until the process exits.
  auto* game_site = new shell_test::LoopbackSite("127.0.0.2");  // serves until the process ends
  game_site->serve({{"/game", {page(shared + game_script), "text/html; charset=utf-8", ""}}});

  auto settings = valdrune::load_settings(folders);
  // Nothing listens on port 1, so both syncs fail with the connection error that "two_syncs"
  // expects.
  settings.manifest_url = "http://127.0.0.1:1/public/api/client_manifest.php";  // nothing listens there
  auto state = std::make_shared<valdrune::AppState>(folders, settings);

  auto context = valdrune::config::build_app_context(valdrune::config::EmbeddedAssets{});
  std::string main_page =
      page(shared +
           fmt::format("window.unlistedPage = 'http://127.0.0.2:{}/'; window.gamePage = '{}/game';",
                       unlisted_port, game_site->origin()) +
           main_script);
  // The main and "other" pages replace the launcher's embedded assets; the main page is given the
  // URLs of the unlisted page and the game page as globals.
  context.assets =
      shell_test::make_assets({{"/index.html", main_page}, {"/other.html", page(shared + other_script)}});
  // A copy of the first window's config under the label "other", loading other.html.
  shell::WindowConfig other = context.config.windows.front();
  other.label = "other";
  other.url = {shell::WindowUrl::Kind::app, "other.html"};
  other.title = "other";
  context.config.windows.push_back(other);

  // After 240 s, fails while holding the lock and lists the reports still missing.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(240));
    std::lock_guard lock(reports_mutex);
    std::string missing;
    for (const auto& name : expected_reports)
      if (!passed.contains(name)) missing += " " + name;
    fail("deadline passed; missing:" + missing);
  }).detach();

  shell::Builder builder;
  builder.plugin(shell::opener::plugin());
  builder.manage(state);
  // No page of this test may end the launcher.
  builder.invoke_handler([](shell::Invoke& invoke) {
    // The game page calls exit_client and expects the ACL to refuse it, so a call that reaches the
    // dispatcher means the refusal failed.
    if (invoke.command() == "exit_client") fail("exit_client reached the dispatcher");
    return valdrune::dispatch_command(invoke);
  });
  builder.setup(valdrune::on_setup);
  auto app = builder.build(std::move(context));
  // A failed build ends the run with the builder's error.
  if (!app) fail(app.error());
  app->run();
}
