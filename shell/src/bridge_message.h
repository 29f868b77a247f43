// The messages between the page-side internals and the bridge.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// One call as the page's internals send it: {"key", "cmd", "url", "args"} or {"key", "cmd", "url", "bytes":
// base64}; url is the calling document's address.
struct BridgeCall {
  std::string key;
  std::string command;
  std::string url;
  nlohmann::json args = nlohmann::json::object();
  std::optional<std::vector<std::uint8_t>> bytes;
};

std::expected<BridgeCall, std::string> parse_bridge_call(std::string_view text);

// The reply the internals turn into a resolved or rejected promise: {"value": …} or {"error": "…"}.
std::string encode_reply(const std::expected<nlohmann::json, std::string>& result);

// True for a page of the application's own scheme (app://localhost/…).
bool is_app_url(std::string_view url);

// The standard base64 alphabet with padding; nullopt on any other character or a bad length.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace shell
