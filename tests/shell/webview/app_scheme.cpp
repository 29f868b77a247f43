// The application's scheme on the real web view. The launcher window shows its page, which works as before
// and gets the size error for a message over the limit; pages at an origin the grants do not list
// (127.0.0.2), each in a window made for web pages, try to bring the application's page into their window (a
// table of ways) and into frames of their own. None of those loads, no call of theirs reaches the handler,
// and the native entry refuses messages over the limit that the shell's own script world hands it.
#include "app_scheme.h"

#include <mutex>
#include <set>

#include <fmt/format.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "app_scheme_pages.h"
#include "harness.h"
#include "scenario_tools.h"
#include "shell/invoke.h"
#include "shell/runtime.h"
#include "site.h"
#include "src/bridge_message.h"

namespace shell_test {
namespace {

namespace pages = app_scheme_pages;

// The ways a page may send its main frame to the application's page; one window each, so that no attempt
// cuts another short.
const std::vector<std::string> ways{"location", "open_self",    "form_get",        "form_post",       "link",
                                    "redirect", "meta_refresh", "top_from_srcdoc", "parent_from_blob"};

Reports& reports() {
  static Reports reports(
      {"launcher", "native_size", "attempt_location", "attempt_open_self", "attempt_form_get", "attempt_link",
       "attempt_form_post", "attempt_redirect", "attempt_meta_refresh", "attempt_top_from_srcdoc",
       "attempt_parent_from_blob", "frames"},
      240);
  return reports;
}

struct Scene {
  std::unique_ptr<LoopbackSite> a, b;
  shell::AppHandle handle;
  std::mutex mutex;
  std::multiset<std::string> loaded;  // what the application's pages told {A}/loaded
};

Scene& scene() {
  static Scene s;
  return s;
}

WebKitWebView* view_titled_or_fail(std::string_view wanted) {
  WebKitWebView* view = view_titled(wanted);
  if (!view) reports().fail(fmt::format("no window titled {}", wanted));
  return view;
}

// Fails the run the moment a window made for web pages commits a document of the application's scheme.
void watch_commits(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     const char* uri = webkit_web_view_get_uri(v);
                     if (event == WEBKIT_LOAD_COMMITTED && uri && std::string_view(uri).starts_with("app:"))
                       reports().fail(fmt::format("a window made for web pages shows {}", uri));
                   }),
                   nullptr);
}

// Hands texts straight to the native entry from the shell's own world in the launcher window: a stronger
// caller than any page, past the size check of the shell's page-side half.
void native_size() {
  const auto limit = std::to_string(shell::max_message_size);
  auto body = fill(R"js(
const h = window.webkit.messageHandlers.shell;
const send = async (m) => { try { return await h.postMessage(m); } catch (e) { return 'threw ' + e; } };
return JSON.stringify([await send('x'.repeat({L} + 1)), await send('\u00e9'.repeat({L} / 2 + 1)), await send('x'.repeat({L}))]);
)js",
                   {{"{L}", limit}});
  auto* view = view_titled_or_fail("app-scheme main");
  if (!view) return;
  in_bridge_world(view, body, [](std::expected<std::string, std::string> replies) {
    if (!replies) return reports().fail("script in the bridge's world: " + replies.error());
    auto too_large = shell::encode_reply(std::unexpected(std::string(shell::message_too_large)));
    auto malformed = shell::encode_reply(std::unexpected(std::string("malformed IPC message")));
    auto expected = nlohmann::json{too_large, too_large, malformed};
    reports().record("native_size", nlohmann::json::parse(*replies, nullptr, false) == expected, *replies);
  });
}

void finish_when_complete(const std::string& name) {
  if (name == "launcher") native_size();
  if (!reports().complete()) return;
  std::lock_guard lock(scene().mutex);
  const std::multiset<std::string> expected{"index main", "frame"};
  if (scene().loaded != expected) {
    std::string seen;
    for (const auto& page : scene().loaded) seen += " [" + page + "]";
    reports().fail("the application's pages loaded elsewhere too:" + seen);
  }
  scene().handle.exit(0);
}

bool commands(shell::Invoke& invoke) {
  if (invoke.command() != "echo") return false;
  const auto& args = invoke.args();
  if (args.contains("settle") || (args.contains("page") && invoke.origin().window_label != "main")) {
    reports().fail(fmt::format("a call reached the handler from {} in {}: {}", invoke.origin().url,
                               invoke.origin().window_label, args.dump()));
  }
  invoke.resolve(args);
  return true;
}

void build_attack_windows(shell::AppHandle app) {
  std::vector<std::string> labels;
  for (const auto& how : ways) labels.push_back("game-" + how);
  labels.push_back("game-frames");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    shell::WindowConfig options;
    options.label = labels[i];
    options.title = "attack " + labels[i];
    auto path = i < ways.size() ? "/attempt?how=" + ways[i] : std::string("/frames");
    options.url = {shell::WindowUrl::Kind::external, scene().b->origin() + path};
    if (auto built = app.build_window(options); !built) reports().fail(labels[i] + ": " + built.error());
    on_main([title = options.title] { watch_commits(view_titled_or_fail(title)); });
  }
}

}  // namespace

void app_scheme() {
  auto& s = scene();
  s.a = std::make_unique<LoopbackSite>("127.0.0.1");
  s.b = std::make_unique<LoopbackSite>("127.0.0.2");
  const std::map<std::string, std::string> values{{"{A}", s.a->origin()},
                                                  {"{B}", s.b->origin()},
                                                  {"{LIMIT}", std::to_string(shell::max_message_size)},
                                                  {"{TOO_LARGE}", std::string(shell::message_too_large)}};
  s.a->serve({}, [](const std::string& path, const std::string& query) {
    if (path == "/loaded") {
      std::lock_guard lock(scene().mutex);
      scene().loaded.insert(percent_decode(query));
    } else if (path == "/report") {
      auto report = nlohmann::json::parse(percent_decode(query), nullptr, false);
      on_main([report] {
        reports().record(report.value("name", "?"), report.value("ok", false), report.value("detail", ""));
      });
    }
  });
  auto redirect = [](const char* to) {
    return SiteResponse{"", "text/plain", fmt::format("Location: {}\r\n", to), "302 Found"};
  };
  auto html = [](std::string body) { return SiteResponse{std::move(body), "text/html; charset=utf-8", ""}; };
  s.b->serve({{"/attempt", html(fill(pages::attempt_html, values))},
              {"/frames", html(fill(pages::frames_html, values))},
              {"/redirect", redirect("app://localhost/index.html")},
              {"/redirect-frame", redirect("app://localhost/frame.html")}});

  reports().on_report = finish_when_complete;
  shell::Builder builder;
  builder.invoke_handler(report_handler(reports(), commands));
  builder.setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    scene().handle = app;
    app.runtime().spawn_blocking([app] { build_attack_windows(app); });
    return {};
  });
  shell::WindowConfig main;
  main.label = "main";
  main.url = {shell::WindowUrl::Kind::app, "index.html"};
  main.title = "app-scheme main";
  auto assets = make_assets({{"/index.html", fill(pages::index_html, values)},
                             {"/frame.html", fill(pages::frame_html, values)},
                             {"/probe.js", "window.__probed = true;"}});
  auto app = builder.build(make_context({main}, assets));
  if (!app) reports().fail(app.error());
  app->run();
}

}  // namespace shell_test
