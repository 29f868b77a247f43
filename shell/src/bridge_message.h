// The messages between the page-side internals and the bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// One call as a document's bridge sends it: {"key", "cmd", "url", "args"} or {"key", "cmd", "url", "bytes":
// base64}; url is the calling document's address as the bridge sees it.
struct BridgeCall {
  std::string key;
  std::string command;
  std::string url;
  nlohmann::json args = nlohmann::json::object();
  std::optional<std::vector<std::uint8_t>> bytes;
};

// The first message of a document's bridge, asking for the document's key: {"hello": url}.
struct BridgeHello {
  std::string url;
};

// How deep the arguments of a call may nest (arrays and objects); deeper ones are refused before anything
// reads them.
inline constexpr int max_argument_depth = 127;

// The longest message text, in bytes, that a document's bridge may send; longer ones are refused before
// anything parses them. The largest argument a page sends today (the launcher's settings) is under 1 KiB;
// 4 MiB leaves room for any payload to come, while a page can no longer make the process parse, copy and
// hold hundreds of megabytes per call.
inline constexpr std::size_t max_message_size = 4 * 1024 * 1024;
inline constexpr std::string_view message_too_large = "IPC message too large: the limit is 4 MiB";

// Errors: "malformed IPC message", "IPC arguments must be a JSON object", "recursion limit exceeded", and
// message_too_large.
std::expected<std::variant<BridgeHello, BridgeCall>, std::string> parse_bridge_message(std::string_view text);

// The reply the internals turn into a resolved or rejected promise: {"value": …} or {"error": "…"}.
std::string encode_reply(const std::expected<nlohmann::json, std::string>& result);

// True for a page of the application's own scheme (app://localhost/…).
bool is_app_url(std::string_view url);

// The standard base64 alphabet with padding; nullopt on any other character or a bad length.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace shell
