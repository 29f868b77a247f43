/*
 * Typed readers for JSON call arguments, plus the Invoke object that carries one page call to its
 * command and answers it at most once. Each reader returns either the value or an error worded
 * like "invalid type: string "x", expected u64". Invoke owns the responder, and answering swaps it
 * out, so later answers are dropped. Destroying or overwriting an unanswered Invoke rejects the
 * call, so a dropped call still gets an answer.
 */
#include "shell/invoke.h"

#include <fmt/format.h>

namespace shell {
namespace {

// The JSON type named as the readers' errors name it.
std::string_view type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::number_float:
      return "floating point";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  // Strings appear quoted, numbers and booleans in backticks, and other values by type only. For
  // example, 5 read as a string gives "invalid type: integer `5`, expected a string".
  if (value.is_string()) return fmt::format("invalid type: string {}, expected {}", value.dump(), expected);
  if (value.is_number() || value.is_boolean()) {
    return fmt::format("invalid type: {} `{}`, expected {}", type_name(value), value.dump(), expected);
  }
  return fmt::format("invalid type: {}, expected {}", type_name(value), expected);
}

}  // namespace

std::expected<std::string, std::string> read_string(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::uint64_t, std::string> read_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Unsigned values were taken above, so only signed ones reach here. A non-negative one is
  // accepted, while -3 gives "invalid value: integer `-3`, expected u64".
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected u64", value.dump()));
  }
  return std::unexpected(invalid_type(value, "u64"));
}

std::expected<std::int64_t, std::string> read_i64(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", value.dump()));
  }
  return std::unexpected(invalid_type(value, "i64"));
}

std::expected<double, std::string> read_f64(const nlohmann::json& value) {
  // Integers are accepted too and converted to double.
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

std::expected<std::vector<std::string>, std::string> read_strings(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: expected a sequence of strings");
  std::vector<std::string> out;
  for (const auto& item : value) {
    auto text = read_string(item);
    // Stops at the first item that is not a string and returns its error.
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
  }
  return out;
}

Invoke::Invoke(std::string command, nlohmann::json args, std::optional<std::vector<std::uint8_t>> bytes,
               CallOrigin origin, AppHandle app, std::shared_ptr<Responder> responder)
    : command_(std::move(command)),
      args_(std::move(args)),
      bytes_(std::move(bytes)),
      origin_(std::move(origin)),
      app_(std::move(app)),
      responder_(std::move(responder)) {}

// The defaulted move leaves the source's shared_ptr responder empty, so the moved-from Invoke's
// destructor answers nothing.
Invoke::Invoke(Invoke&&) noexcept = default;

Invoke& Invoke::operator=(Invoke&& other) noexcept {
  if (this != &other) {
    // Moving a new call over an unanswered one rejects the old call first, as the destructor
    // would.
    if (responder_) reject(fmt::format("command {} was dropped without an answer", command_));
    command_ = std::move(other.command_);
    args_ = std::move(other.args_);
    bytes_ = std::move(other.bytes_);
    origin_ = std::move(other.origin_);
    app_ = std::move(other.app_);
    responder_ = std::move(other.responder_);
  }
  return *this;
}

Invoke::~Invoke() {
  if (responder_) reject(fmt::format("command {} was dropped without an answer", command_));
}

std::expected<const nlohmann::json*, std::string> Invoke::optional_value(std::string_view key) const {
  // A bytes payload has no keys, so every key lookup fails with an error naming the command.
  if (bytes_) {
    return std::unexpected(invalid_args(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                         command_, key)));
  }
  // A missing key yields nullptr rather than an error; required_value turns that into one.
  if (args_.is_object()) {
    if (auto it = args_.find(key); it != args_.end()) return &*it;
  }
  return nullptr;
}

std::expected<const nlohmann::json*, std::string> Invoke::required_value(std::string_view key) const {
  auto value = optional_value(key);
  if (value && *value == nullptr) {
    return std::unexpected(
        invalid_args(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return value;
}

std::string Invoke::invalid_args(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

void Invoke::answer(std::expected<nlohmann::json, std::string> result) {
  // exchange clears responder_ first, so a second answer and the destructor both do nothing.
  if (auto responder = std::exchange(responder_, nullptr)) responder->answer(std::move(result));
}

void Invoke::resolve(nlohmann::json value) { answer(std::move(value)); }

void Invoke::resolve_json_text(std::string json_text) {
  // The text is passed on as it is, for a result already in JSON form.
  if (auto responder = std::exchange(responder_, nullptr)) responder->answer_json_text(std::move(json_text));
}

void Invoke::reject(std::string error) { answer(std::unexpected(std::move(error))); }

}  // namespace shell
