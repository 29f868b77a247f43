// The page-to-native bridge: one script-message handler with reply per web view. Every call is checked for
// the main frame's key and against the grant table before it reaches a plug-in or the command handler.
#include <fmt/format.h>

#include "gtk/gtk_app.h"
#include "shell/invoke.h"
#include "src/bridge_message.h"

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

void route(GtkApp& core, Invoke invoke) {
  const auto& key = invoke.command();
  if (key.starts_with("plugin:")) {
    auto bar = key.find('|');
    auto plugin_name = std::string_view(key).substr(7, bar == std::string::npos ? bar : bar - 7);
    auto command = bar == std::string::npos ? std::string_view{} : std::string_view(key).substr(bar + 1);
    // A key that passed the permission check but names nothing this shell implements.
    auto not_available = [&] {
      invoke.reject(fmt::format("Command {} is not available in this shell", key));
    };
    auto plugin = core.plugins.find(plugin_name);
    if (plugin == core.plugins.end() || bar == std::string::npos) return not_available();
    auto it = plugin->second.commands.find(command);
    if (it == plugin->second.commands.end()) return not_available();
    if (it->second.synchronous) return it->second.run(invoke);
    core.runtime_pool->spawn(
        [run = it->second.run, call = std::make_shared<Invoke>(std::move(invoke))] { run(*call); });
    return;
  }
  if (!core.handler || !core.handler(invoke)) {
    if (!invoke.answered()) invoke.reject(fmt::format("Command {} not found", key));
  }
}

struct BridgeContext {
  GtkApp* core;
  std::string label;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* ctx = static_cast<BridgeContext*>(data);
  auto& core = *ctx->core;
  auto responder = std::make_shared<BridgeResponder>(core, reply, jsc_value_get_context(message));
  auto refuse = [&](std::string text) { responder->answer(std::unexpected(std::move(text))); };
  auto* found = core.find_window(ctx->label);
  if (!found) {
    refuse("IPC call refused: the window has closed");
    return TRUE;
  }
  auto& window = *found;

  if (!jsc_value_is_string(message)) {
    refuse("malformed IPC message");
    return TRUE;
  }
  char* raw = jsc_value_to_string(message);
  auto call = parse_bridge_call(raw);
  g_free(raw);
  if (!call) {
    refuse(call.error());
    return TRUE;
  }
  // Only the main frame's internals know the key; frames and scripts that post on their own are refused.
  if (call->key != window.key) {
    refuse("IPC call refused: it does not come from the window's main frame");
    return TRUE;
  }
  CallOrigin origin{window.label, window.label, std::move(call->url)};
  acl::CallSource source{origin.window_label, origin.webview_label, origin.url, is_app_url(origin.url)};
  if (auto allowed = core.context.grants->check(call->command, source); !allowed) {
    refuse(allowed.error());
    return TRUE;
  }
  route(core, Invoke(std::move(call->command), std::move(call->args), std::move(call->bytes),
                     std::move(origin), core.handle(), std::move(responder)));
  return TRUE;
}

}  // namespace

void connect_bridge(GtkApp& core, WebWindow& window, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "shell", nullptr);
  g_signal_connect_data(
      manager, "script-message-with-reply-received::shell", G_CALLBACK(on_message),
      new BridgeContext{&core, window.label},
      [](gpointer data, GClosure*) { delete static_cast<BridgeContext*>(data); }, GConnectFlags{});
}

}  // namespace shell::detail
