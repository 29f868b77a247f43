// The page-to-native bridge of a web view: its two scripts, and one script-message handler with reply that
// only the shell's own script world can reach. The handler carries text; the checks are the portable
// bridge's.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "gtk/gtk_app.h"
#include "shell/invoke.h"
#include "src/bridge_message.h"
#include "src/page_scripts.h"

namespace shell::detail {
namespace {

// Holds the page's pending promise; answers on the main thread whichever thread answers.
class BridgeResponder final : public Responder {
 public:
  BridgeResponder(GtkApp& core, WebKitScriptMessageReply* reply, JSCContext* context)
      : core_(core),
        reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~BridgeResponder() override {
    if (reply_) release(reply_, context_);
  }

  void answer(std::expected<nlohmann::json, std::string> result) override { deliver(encode_reply(result)); }

  void answer_json_text(std::string json_text) override { deliver("{\"value\":" + json_text + "}"); }

  void deliver(std::string text) {
    auto* reply = std::exchange(reply_, nullptr);
    auto* context = std::exchange(context_, nullptr);
    if (!reply) return;
    if (core_.on_main_thread()) {
      send(reply, context, text);
    } else {
      core_.post([reply, context, text = std::move(text)] { send(reply, context, text); });
    }
  }

  static void send(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    auto* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

 private:
  void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    auto drop = [reply, context] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    if (core_.on_main_thread()) {
      drop();
    } else {
      core_.post(drop);
    }
  }

  GtkApp& core_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

struct BridgeContext {
  GtkApp* core;
  std::string label;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* ctx = static_cast<BridgeContext*>(data);
  auto& core = *ctx->core;
  auto responder = std::make_shared<BridgeResponder>(core, reply, jsc_value_get_context(message));
  auto* window = core.find_window(ctx->label);
  if (!window) {
    responder->answer(std::unexpected("IPC call refused: the window has closed"));
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    responder->answer(std::unexpected("malformed IPC message"));
    return TRUE;
  }
  // Measured before the text is copied out of the engine: its UTF-8 is never shorter than its UTF-16.
  auto* length = jsc_value_object_get_property(message, "length");
  bool too_large = jsc_value_to_double(length) > static_cast<double>(max_message_size);
  g_object_unref(length);
  if (too_large) {
    responder->answer(std::unexpected(std::string(message_too_large)));
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  std::string owned(text);
  g_free(text);
  BridgeRoutes routes{*core.context.grants, core.plugins, core.handler, *core.runtime_pool, core.handle()};
  handle_bridge_message(owned, window->document, routes, std::move(responder));
  return TRUE;
}

}  // namespace

void connect_bridge(GtkApp& core, WebWindow& window, WebKitUserContentManager* manager) {
  // The two halves meet only through events on the document, whose names they share.
  auto config =
      nlohmann::json{{"handler", "shell"},        {"call", "shell:call"},         {"reply", "shell:reply"},
                     {"event", "shell:event"},    {"window", window.label},       {"webview", window.label},
                     {"limit", max_message_size}, {"tooLarge", message_too_large}}
          .dump();
  add_user_script(manager, fmt::format("{}({});", scripts::bridge_world, config), bridge_world_name);
  add_user_script(manager, fmt::format("{}({});", scripts::internals, config));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "shell", bridge_world_name);
  g_signal_connect_data(
      manager, "script-message-with-reply-received::shell", G_CALLBACK(on_message),
      new BridgeContext{&core, window.label},
      [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); }, GConnectFlags{});
}

}  // namespace shell::detail
