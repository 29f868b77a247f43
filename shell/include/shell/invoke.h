// One command call from a page: its name, arguments, origin, and the way to answer it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace shell {

// Turns one argument's JSON value into T, or says why it cannot ("invalid type: string, expected a boolean").
template <class T>
using ArgReader = std::function<std::expected<T, std::string>(const nlohmann::json&)>;

// Readers for the common argument types.
std::expected<std::string, std::string> read_string(const nlohmann::json& value);
std::expected<bool, std::string> read_bool(const nlohmann::json& value);
std::expected<std::uint64_t, std::string> read_u64(const nlohmann::json& value);
std::expected<std::int64_t, std::string> read_i64(const nlohmann::json& value);
std::expected<double, std::string> read_f64(const nlohmann::json& value);
std::expected<std::vector<std::string>, std::string> read_strings(const nlohmann::json& value);

// Where an answer goes; the shell's bridge implements it. Thread-safe; answered once.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void answer(std::expected<nlohmann::json, std::string> result) = 0;
  // A success value already written as JSON text, sent as it stands (key order and number forms included).
  virtual void answer_json_text(std::string json_text) { answer(nlohmann::json::parse(json_text)); }
};

struct CallOrigin {
  std::string window_label;
  std::string webview_label;
  std::string url;  // the calling page's URL
};

// A command call. Movable, not copyable: hand it to another thread or task and answer there. Answering is
// thread-safe and happens at most once; an Invoke destroyed unanswered answers with
// "command {} was dropped without an answer", so that no page waits for ever.
class Invoke {
 public:
  // Made by the shell. `bytes` is set when the page sent raw bytes instead of a JSON object.
  Invoke(std::string command, nlohmann::json args, std::optional<std::vector<std::uint8_t>> bytes,
         CallOrigin origin, AppHandle app, std::shared_ptr<Responder> responder);
  Invoke(Invoke&&) noexcept;
  Invoke& operator=(Invoke&&) noexcept;
  ~Invoke();

  const std::string& command() const { return command_; }
  const CallOrigin& origin() const { return origin_; }
  const std::string& window_label() const { return origin_.window_label; }
  // The JSON arguments object (empty for a bytes call).
  const nlohmann::json& args() const { return args_; }
  // The raw bytes of a bytes call, nullptr for a JSON call.
  const std::vector<std::uint8_t>* bytes() const { return bytes_ ? &*bytes_ : nullptr; }
  const AppHandle& app() const { return app_; }
  // The managed state of type T (see Builder::manage); std::terminate when none was managed.
  template <class T>
  T& state() const {
    return app_.state<T>();
  }

  // The argument `key` read with `read`. Errors: "invalid args `{key}` for command `{command}`: {reason}",
  // the reason being "command {command} missing required key {key}", "command {command} expected a value for
  // key {key} but the IPC call used a bytes payload", or the reader's error.
  template <class T>
  std::expected<T, std::string> arg(std::string_view key, const ArgReader<T>& read) const {
    auto value = required_value(key);
    if (!value) return std::unexpected(std::move(value.error()));
    auto result = read(**value);
    if (!result) return std::unexpected(invalid_args(key, result.error()));
    return result;
  }
  // Like arg, but a missing or null argument is std::nullopt rather than an error. (For arg, a null value is
  // handed to the reader.)
  template <class T>
  std::expected<std::optional<T>, std::string> optional_arg(std::string_view key,
                                                            const ArgReader<T>& read) const {
    auto value = optional_value(key);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == nullptr || (*value)->is_null()) return std::optional<T>{};
    auto result = read(**value);
    if (!result) return std::unexpected(invalid_args(key, result.error()));
    return std::optional<T>{std::move(*result)};
  }

  // Answers the page: a success value (sent as JSON) or an error text (the page's promise rejects with it).
  void resolve(nlohmann::json value);
  // A success value that the application has written as JSON text itself; it reaches the page unchanged.
  void resolve_json_text(std::string json_text);
  void reject(std::string error);
  void answer(std::expected<nlohmann::json, std::string> result);
  // True once answered (or moved from).
  bool answered() const { return responder_ == nullptr; }

 private:
  std::expected<const nlohmann::json*, std::string> required_value(std::string_view key) const;
  std::expected<const nlohmann::json*, std::string> optional_value(std::string_view key) const;
  std::string invalid_args(std::string_view key, std::string_view reason) const;

  std::string command_;
  nlohmann::json args_;
  std::optional<std::vector<std::uint8_t>> bytes_;
  CallOrigin origin_;
  AppHandle app_;
  std::shared_ptr<Responder> responder_;
};

}  // namespace shell
