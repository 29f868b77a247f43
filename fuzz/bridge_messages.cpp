// The portable bridge: whatever a document's bridge sends, it is answered exactly once, and the reply that
// goes back to the page parses as {"value": …} or {"error": "…"}. The handler echoes the call's arguments, so
// page data reaches the reply. "@KEY@" in an input stands for the document's key, so that calls get past the
// key check.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "check.h"
#include "shell/acl_manifest.h"
#include "src/bridge.h"
#include "src/bridge_message.h"

namespace {

using valdrune::fuzz::check;

struct Recorder : shell::Responder {
  int answers = 0;
  std::optional<std::expected<nlohmann::json, std::string>> result;
  void answer(std::expected<nlohmann::json, std::string> answer) override {
    ++answers;
    result = std::move(answer);
  }
};

// "echo" for the application's own pages in every window.
const shell::acl::CommandGrantTable& grants() {
  static const auto* table = [] {
    shell::acl::GrantMap allowed;
    allowed["echo"] = {
        {shell::acl::LocalContext{}, {shell::acl::LabelPattern::compile("*").value()}, {}, std::nullopt}};
    return new shell::acl::CommandGrantTable(std::move(allowed), shell::acl::GrantMap{},
                                             std::map<std::uint64_t, shell::acl::ScopeEntry>{},
                                             std::map<std::string, shell::acl::ScopeEntry, std::less<>>{});
  }();
  return *table;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static shell::Runtime runtime{1, 1};
  static const std::map<std::string, shell::Plugin, std::less<>> plugins;
  static const shell::CommandHandler handler = [](shell::Invoke& invoke) {
    invoke.resolve(invoke.args());
    return true;
  };
  const std::string page = "app://localhost/index.html";
  shell::detail::BridgeDocument document("main", true);
  document.committed(page);
  auto key = document.hello(page);
  check(key.has_value(), "the document's own bridge gets its key");

  std::string text(valdrune::fuzz::as_text(data, size));
  replace_all(text, "@KEY@", *key);
  auto recorder = std::make_shared<Recorder>();
  shell::detail::handle_bridge_message(text, document,
                                       {grants(), plugins, handler, runtime, shell::AppHandle()}, recorder);
  check(recorder->answers == 1, "every message is answered once", text);

  auto reply = shell::encode_reply(*recorder->result);
  auto parsed = nlohmann::json::parse(reply, nullptr, false);
  check(!parsed.is_discarded() && parsed.is_object() && parsed.size() == 1, "every reply parses", reply);
  check(parsed.contains("value") || (parsed.contains("error") && parsed["error"].is_string()),
        "a reply holds a value or an error text", reply);
  return 0;
}
