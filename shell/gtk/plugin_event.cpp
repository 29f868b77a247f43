// "plugin:event|…": listeners live in the page's registry; the native side numbers them and delivers events.
#include <atomic>

#include <fmt/format.h>

#include "gtk/gtk_app.h"
#include "src/label.h"

namespace shell::detail {
namespace {

std::expected<std::string, std::string> read_event_name(const nlohmann::json& value) {
  // Errors from read_string pass through unchanged; only a string that fails valid_label gets the
  // event-name message.
  auto name = read_string(value);
  if (name && !valid_label(*name)) {
    return std::unexpected("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return name;
}

// A target: {"kind": "Any"} or {"kind": "AnyLabel" | "Window" | "Webview" | "WebviewWindow", "label": …};
// nullopt stands for every page.
std::expected<std::optional<std::string>, std::string> read_target(const nlohmann::json& value) {
  // {"kind": "Window", "label": "main"} yields "main"; {"kind": "Any"} yields nullopt, and a label
  // given alongside Any is ignored.
  if (!value.is_object()) return std::unexpected("invalid type: expected an event target object");
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return std::unexpected("missing field `kind`");
  if (*kind == "Any") return std::optional<std::string>{};
  if (*kind == "AnyLabel" || *kind == "Window" || *kind == "Webview" || *kind == "WebviewWindow") {
    auto label = value.find("label");
    if (label == value.end() || !label->is_string()) return std::unexpected("missing field `label`");
    return std::optional<std::string>{label->get<std::string>()};
  }
  // Any other kind, such as "Frame", is rejected with a message listing the accepted variants.
  return std::unexpected(
      fmt::format("unknown variant `{}`, expected one of `Any`, `AnyLabel`, `Window`, "
                  "`Webview`, `WebviewWindow`",
                  kind->get<std::string>()));
}

std::string payload_of(const Invoke& invoke) {
  auto it = invoke.args().find("payload");
  // A missing payload becomes the JSON text null; a present one is serialized with dump, so emit
  // always receives JSON text.
  return it == invoke.args().end() ? "null" : it->dump();
}

}  // namespace

Plugin event_plugin(GtkApp& core) {
  // The counter is shared so it outlives this function and is shared by every copy of the listen
  // command; atomic, so concurrent calls get distinct ids.
  auto next_id = std::make_shared<std::atomic<std::uint64_t>>(1);
  Plugin p{"event", "", {}};
  p.commands["listen"] = {[next_id](Invoke& invoke) {
    auto event = invoke.arg<std::string>("event", read_event_name);
    if (!event) return invoke.reject(event.error());
    // target and handler are only validated; the native side keeps neither.
    if (auto target = invoke.arg<std::optional<std::string>>("target", read_target); !target) {
      return invoke.reject(target.error());
    }
    if (auto handler = invoke.arg<std::uint64_t>("handler", read_u64); !handler) {
      return invoke.reject(handler.error());
    }
    // fetch_add returns the previous value, so ids run 1, 2, 3, and so on.
    invoke.resolve(next_id->fetch_add(1));
  }};
  p.commands["unlisten"] = {[](Invoke& invoke) {
    if (auto event = invoke.arg<std::string>("event", read_event_name); !event)
      return invoke.reject(event.error());
    // unlisten only validates its arguments; there is no native listener to remove.
    if (auto id = invoke.arg<std::uint64_t>("eventId", read_u64); !id) return invoke.reject(id.error());
    invoke.resolve(nullptr);
  }};
  p.commands["emit"] = {[&core](Invoke& invoke) {
    auto event = invoke.arg<std::string>("event", read_event_name);
    if (!event) return invoke.reject(event.error());
    // A nullopt target delivers the event to every page.
    core.emit({std::move(*event), payload_of(invoke), std::nullopt});
    invoke.resolve(nullptr);
  }};
  p.commands["emit_to"] = {[&core](Invoke& invoke) {
    // emit_to reads target before event, so a bad target is reported first.
    auto target = invoke.arg<std::optional<std::string>>("target", read_target);
    if (!target) return invoke.reject(target.error());
    auto event = invoke.arg<std::string>("event", read_event_name);
    if (!event) return invoke.reject(event.error());
    core.emit({std::move(*event), payload_of(invoke), std::move(*target)});
    invoke.resolve(nullptr);
  }};
  return p;
}

}  // namespace shell::detail
