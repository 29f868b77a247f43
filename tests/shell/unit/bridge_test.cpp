// The portable bridge as a back end drives it: load events of one window and the texts its document's bridge
// sends, in order. Only calls from the current document, naming its real address, with a grant reach the
// handler.
#include <gtest/gtest.h>

#include "shell/acl_manifest.h"
#include "src/bridge.h"

namespace {

using shell::detail::BridgeDocument;

struct Recorder : shell::Responder {
  std::optional<std::expected<nlohmann::json, std::string>> answer_;
  void answer(std::expected<nlohmann::json, std::string> result) override { answer_ = std::move(result); }
};

// "call" from the app's pages and from http://127.0.0.1 on any port; nothing else.
std::shared_ptr<const shell::acl::CommandGrantTable> grants() {
  auto any_window = std::vector{shell::acl::LabelPattern::compile("*").value()};
  shell::acl::GrantMap allowed;
  allowed["call"] = {
      {shell::acl::LocalContext{}, any_window, {}, std::nullopt},
      {shell::acl::RemoteContext{shell::acl::UrlPattern::compile("http://127.0.0.1:*/*").value()},
       any_window,
       {},
       std::nullopt}};
  return std::make_shared<const shell::acl::CommandGrantTable>(
      std::move(allowed), shell::acl::GrantMap{}, std::map<std::uint64_t, shell::acl::ScopeEntry>{},
      std::map<std::string, shell::acl::ScopeEntry, std::less<>>{});
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class Bridge : public testing::Test {
 protected:
  // The answer to one message: the key or the handler's answer as a text, or the refusal.
  std::expected<nlohmann::json, std::string> send(const std::string& text) {
    auto recorder = std::make_shared<Recorder>();
    shell::detail::BridgeRoutes routes{*table, plugins, handler, runtime, shell::AppHandle()};
    shell::detail::handle_bridge_message(text, document, routes, recorder);
    EXPECT_TRUE(recorder->answer_) << text;
    return recorder->answer_.value_or(std::unexpected("no answer"));
  }
  std::string hello(const std::string& url) { return send(nlohmann::json{{"hello", url}}.dump()).value(); }
  static std::string call(const std::string& key, const std::string& url, const std::string& args = "{}") {
    return R"({"key":)" + nlohmann::json(key).dump() + R"(,"cmd":"call","url":)" +
           nlohmann::json(url).dump() + R"(,"args":)" + args + "}";
  }

  std::shared_ptr<const shell::acl::CommandGrantTable> table = grants();
  std::map<std::string, shell::Plugin, std::less<>> plugins;
  std::vector<std::string> reached;  // the callers' addresses, as the handler saw them
  shell::CommandHandler handler = [this](shell::Invoke& invoke) {
    reached.push_back(invoke.origin().url);
    invoke.resolve("done");
    return true;
  };
  shell::Runtime runtime{1, 1};
  BridgeDocument document{"game", true};  // a window made for the application's pages
};

TEST_F(Bridge, OnlyTheCurrentDocumentAtItsRealAddressReachesTheHandler) {
  const std::string allowed = "http://127.0.0.1:8000/game";
  const std::string unlisted = "http://127.0.0.2:8000/";
  document.committed(allowed);
  auto key = hello(allowed);
  const std::string not_main_frame = "IPC call refused: it does not come from the window's main frame";
  const std::string not_allowed = "Command call not allowed by ACL";

  EXPECT_EQ(send(call(key, allowed)).value(), "done");
  EXPECT_EQ(send(nlohmann::json{{"hello", allowed}}.dump()).error(), not_main_frame) << "a second hello";
  EXPECT_EQ(send(call("guessed", allowed)).error(), not_main_frame);
  EXPECT_EQ(send(call("", allowed)).error(), not_main_frame);
  EXPECT_EQ(send(call(key, "app://localhost/")).error(), not_allowed) << "claims the local page";
  EXPECT_EQ(send(call(key, "http://127.0.0.1:8000/other")).error(), not_allowed) << "claims another address";

  // A navigation in flight: the shown document is still the caller, not the address being loaded.
  document.load_started();
  document.address_changed(unlisted);
  EXPECT_EQ(send(call(key, allowed)).value(), "done");
  EXPECT_EQ(send(call(key, unlisted)).error(), not_allowed);

  // The unlisted document commits: the earlier key is void, and its own calls have no grant.
  document.committed(unlisted);
  EXPECT_EQ(send(call(key, allowed)).error(), not_main_frame);
  EXPECT_EQ(send(call(key, unlisted)).error(), not_main_frame);
  EXPECT_EQ(send(nlohmann::json{{"hello", allowed}}.dump()).error(), not_main_frame)
      << "hello at another address";
  auto second = hello(unlisted);
  EXPECT_NE(second, key);
  EXPECT_EQ(send(call(second, unlisted)).error(), not_allowed);
  EXPECT_EQ(send(call(second, allowed)).error(), not_allowed);
  document.load_finished();

  // Moving within the document (history API, fragment) moves its address with it.
  document.address_changed(unlisted + "#x");
  EXPECT_EQ(send(call(second, unlisted)).error(), not_allowed);
  EXPECT_EQ(send(call(second, unlisted + "#x")).error(), not_allowed);

  EXPECT_EQ(reached, (std::vector<std::string>{allowed, allowed}));
}

TEST_F(Bridge, ArgumentsNestAtMostToTheLimitAndMalformedMessagesAreRefused) {
  const std::string url = "app://localhost/index.html";
  document.committed(url);
  auto key = hello(url);
  const std::string deepest = R"({"a":)" + nested(126) + "}";  // 127 levels, the arguments object included
  EXPECT_EQ(send(call(key, url, deepest)).value(), "done");
  for (const auto& args : {R"({"a":)" + nested(127) + "}", R"({"a":)" + nested(60000) + "}"}) {
    EXPECT_EQ(send(call(key, url, args)).error(), "recursion limit exceeded");
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_EQ(send(call(key, url, R"({"a":")" + std::string(500, '[') + R"("})")).value(), "done");
  for (const char* bad :
       {"", "not json", R"({"hello":1})", R"({"hello":"u","key":"k"})", R"({"cmd":"call"})"}) {
    EXPECT_EQ(send(bad).error(), "malformed IPC message") << bad;
  }
  EXPECT_EQ(reached.size(), 2u);
}

// Whether a page is the application's own is the window's say as much as the address's: the app scheme in a
// window made for web pages gets no local grant, and loopback pages keep theirs in either window.
TEST_F(Bridge, TheAppsAddressIsLocalOnlyInAWindowMadeForItsPages) {
  const std::string app = "app://localhost/index.html";
  const std::string loopback = "http://127.0.0.1:8000/game";
  const std::vector<std::tuple<bool, std::string, std::optional<std::string>>> cases{
      {true, app, std::nullopt},
      {false, app, "Command call not allowed by ACL"},
      {false, "app://localhost", "Command call not allowed by ACL"},
      {true, loopback, std::nullopt},
      {false, loopback, std::nullopt},
  };
  for (const auto& [app_pages, url, refusal] : cases) {
    document = BridgeDocument{"game", app_pages};
    document.committed(url);
    auto answer = send(call(hello(url), url));
    EXPECT_EQ(answer ? std::nullopt : std::optional(answer.error()), refusal) << app_pages << " " << url;
  }
  EXPECT_EQ(reached, (std::vector<std::string>{app, loopback, loopback}));
}

// A message longer than the limit is refused by its length alone, whatever it holds: nothing parses it.
TEST_F(Bridge, MessagesOverTheSizeLimitAreRefusedBeforeAnythingReadsThem) {
  const std::string url = "app://localhost/index.html";
  document.committed(url);
  auto key = hello(url);
  const auto with_text = [&](std::size_t size) {
    auto empty = call(key, url, R"({"s":""})");
    return call(key, url, R"({"s":")" + std::string(size - empty.size(), 'x') + R"("})");
  };
  const std::string too_large = "IPC message too large: the limit is 4 MiB";
  ASSERT_EQ(with_text(shell::max_message_size).size(), shell::max_message_size);
  EXPECT_EQ(send(with_text(shell::max_message_size)).value(), "done");
  EXPECT_EQ(send(with_text(shell::max_message_size + 1)).error(), too_large);
  for (char fill : {'[', 'x'}) {
    EXPECT_EQ(send(std::string(shell::max_message_size + 1, fill)).error(), too_large) << fill;
  }
  EXPECT_EQ(
      send(nlohmann::json{{"hello", url + "#" + std::string(shell::max_message_size, 'x')}}.dump()).error(),
      too_large);
  EXPECT_EQ(reached.size(), 1u);
}

}  // namespace
