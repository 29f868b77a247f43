/*
 * Checks the JSON text a page's bridge sends and turns it into a hello or a call; it also encodes
 * the replies sent back. The size and nesting limits run on the raw text before the JSON parser
 * sees it. When a base64 bytes member is present, it is decoded in place of JSON arguments.
 */
#include "src/bridge_message.h"

#include <array>

namespace shell {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  static constexpr auto table = [] {
    // Characters outside the alphabet map to -1, which the decoding loop rejects.
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
  }();
  // Only whole groups of four are accepted, and at most two trailing '=' count as padding, so
  // "QQ==" leaves two symbols.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && text.size() > padding && text[text.size() - 1 - padding] == '=') ++padding;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    auto v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(bits >> 16 & 0xff);
      out.push_back(bits >> 8 & 0xff);
      out.push_back(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // Leftover symbols: three hold 18 bits, whose top 16 form two bytes; two hold 12 bits, giving
  // one byte. A single symbol cannot form a byte.
  if (count == 3) {
    out.push_back(bits >> 10 & 0xff);
    out.push_back(bits >> 2 & 0xff);
  } else if (count == 2) {
    out.push_back(bits >> 4 & 0xff);
  } else if (count == 1) {
    return std::nullopt;
  }
  return out;
}

namespace {

// True when arrays and objects in the JSON text nest at most `limit` deep. Only brackets outside strings
// count; the parser judges everything else.
bool nests_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::expected<std::variant<BridgeHello, BridgeCall>, std::string> parse_bridge_message(
    std::string_view text) {
  if (text.size() > max_message_size) return std::unexpected(std::string(message_too_large));
  // The message object itself is one level above the arguments.
  if (!nests_within(text, max_argument_depth + 1)) return std::unexpected("recursion limit exceeded");
  // With exceptions off, bad JSON yields a discarded value, which is_object rejects.
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::unexpected("malformed IPC message");
  if (auto hello = message.find("hello"); hello != message.end()) {
    // A hello must be the message's only member.
    if (!hello->is_string() || message.size() != 1) return std::unexpected("malformed IPC message");
    return BridgeHello{hello->get<std::string>()};
  }
  auto key = message.find("key");
  auto cmd = message.find("cmd");
  auto url = message.find("url");
  if (key == message.end() || !key->is_string() || cmd == message.end() || !cmd->is_string() ||
      url == message.end() || !url->is_string()) {
    return std::unexpected("malformed IPC message");
  }
  BridgeCall call;
  call.key = key->get<std::string>();
  call.command = cmd->get<std::string>();
  call.url = url->get<std::string>();
  // bytes takes precedence over args. An absent or null args leaves the empty object.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return std::unexpected("malformed IPC message");
    call.bytes = base64_decode(bytes->get_ref<const std::string&>());
    if (!call.bytes) return std::unexpected("malformed IPC message");
  } else if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return std::unexpected("IPC arguments must be a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

std::string encode_reply(const std::expected<nlohmann::json, std::string>& result) {
  nlohmann::json reply = nlohmann::json::object();
  if (result) {
    reply["value"] = *result;
  } else {
    reply["error"] = result.error();
  }
  // Invalid UTF-8 in strings is replaced instead of throwing.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_app_url(std::string_view url) {
  return url == "app://localhost" || url.starts_with("app://localhost/");
}

}  // namespace shell
