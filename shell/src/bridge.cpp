/*
 * Processes each message a page's bridge sends. It parses the text, hands out or checks the
 * per-document key, and compares the claimed address with the one the load events recorded. It
 * then applies the grant table and routes the call. Commands named "plugin:<name>|<command>" go to
 * that plug-in's table and run inline or on the runtime; all others go to the application's
 * handler. committed() clears the key, so each new document's bridge must say hello again before
 * its calls pass.
 */
#include "src/bridge.h"

#include <random>

#include <fmt/format.h>

#include "src/bridge_message.h"

namespace shell::detail {
namespace {

std::string random_key() {
  std::random_device device;
  std::string key;
  // Four draws of the random device, each written as at least eight hex digits; with 32-bit values
  // that makes 32 characters.
  for (int i = 0; i < 4; ++i) key += fmt::format("{:08x}", device());
  return key;
}

void route(const BridgeRoutes& routes, Invoke invoke) {
  const auto& key = invoke.command();
  if (key.starts_with("plugin:")) {
    auto bar = key.find('|');
    // For "plugin:fs|read", bar is 9, so the name is the 2 characters from offset 7, "fs". With no
    // bar, the name runs to the end.
    auto plugin_name = std::string_view(key).substr(7, bar == std::string::npos ? bar : bar - 7);
    auto command = bar == std::string::npos ? std::string_view{} : std::string_view(key).substr(bar + 1);
    // A key that passed the permission check but names nothing this shell implements.
    auto not_available = [&] {
      invoke.reject(fmt::format("Command {} is not available in this shell", key));
    };
    auto plugin = routes.plugins.find(plugin_name);
    if (plugin == routes.plugins.end() || bar == std::string::npos) return not_available();
    auto it = plugin->second.commands.find(command);
    if (it == plugin->second.commands.end()) return not_available();
    if (it->second.synchronous) return it->second.run(invoke);
    // The Invoke moves into a shared_ptr so the copyable lambda can carry it. If run never
    // answers, its destructor rejects the call.
    routes.runtime.spawn(
        [run = it->second.run, call = std::make_shared<Invoke>(std::move(invoke))] { run(*call); });
    return;
  }
  // Having no handler, or a handler that returns false, means "not found", unless the call was
  // already answered.
  if (!routes.handler || !routes.handler(invoke)) {
    if (!invoke.answered()) invoke.reject(fmt::format("Command {} not found", key));
  }
}

}  // namespace

void BridgeDocument::committed(std::string url) {
  url_ = std::move(url);
  key_.clear();
  provisional_ = false;
}

void BridgeDocument::address_changed(std::string url) {
  if (!provisional_) url_ = std::move(url);
}

std::expected<std::string, std::string> BridgeDocument::hello(std::string_view claimed_url) {
  // A second hello for the same document is refused, so only the first bridge to ask gets the key.
  if (!key_.empty() || claimed_url != url_) {
    return std::unexpected("IPC call refused: it does not come from the window's main frame");
  }
  key_ = random_key();
  return key_;
}

bool BridgeDocument::holds_key(std::string_view key) const { return !key_.empty() && key == key_; }

void handle_bridge_message(std::string_view text, BridgeDocument& document, const BridgeRoutes& routes,
                           std::shared_ptr<Responder> responder) {
  auto refuse = [&](std::string error) { responder->answer(std::unexpected(std::move(error))); };
  auto message = parse_bridge_message(text);
  if (!message) return refuse(message.error());
  if (auto* hello = std::get_if<BridgeHello>(&*message)) {
    auto key = document.hello(hello->url);
    if (!key) return refuse(key.error());
    return responder->answer(nlohmann::json(*key));
  }
  auto& call = std::get<BridgeCall>(*message);
  if (!document.holds_key(call.key)) {
    return refuse("IPC call refused: it does not come from the window's main frame");
  }
  // The address decides what the caller may do: a call that names another one than the shell saw load is
  // refused like a call without a grant.
  if (call.url != document.url()) return refuse(fmt::format("Command {} not allowed by ACL", call.command));
  const auto& label = document.window_label();
  acl::CallSource source{label, label, document.url(), document.local()};
  if (auto allowed = routes.grants.check(call.command, source); !allowed) return refuse(allowed.error());
  route(routes, Invoke(std::move(call.command), std::move(call.args), std::move(call.bytes),
                       CallOrigin{label, label, document.url()}, routes.app, std::move(responder)));
}

}  // namespace shell::detail
