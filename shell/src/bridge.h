// The portable half of the page-to-native bridge. A back end hands over the text that the bridge of the
// document in a window's main frame sent, and reports that window's load events; the steps in between
// (parsing, the document's key and address, the permission check, routing to a plug-in or the application's
// handler) are the same for every back end.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/acl.h"
#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/runtime.h"
#include "src/bridge_message.h"

namespace shell::detail {

// The document in one window's main frame, as the back end's load events describe it; the caller that the
// shell, not the page, names. Main thread.
class BridgeDocument {
 public:
  // `app_pages`: the window was made to show a page of the application. Only in such a window is a document
  // at an address of the application's scheme the application's own, local, page.
  BridgeDocument(std::string window_label, bool app_pages)
      : window_label_(std::move(window_label)), app_pages_(app_pages) {}

  // A load has started: the shown document stays until another commits.
  void load_started() { provisional_ = true; }
  // Another document has replaced the shown one at `url`: its bridge has yet to say hello, and the key of
  // the one before is void.
  void committed(std::string url);
  // The load has ended, finished or failed.
  void load_finished() { provisional_ = false; }
  // The web view's address changed. Outside a load that is the document itself (history API, fragment);
  // during one it is the address being loaded, which is not yet the caller's.
  void address_changed(std::string url);

  const std::string& window_label() const { return window_label_; }
  const std::string& url() const { return url_; }
  // The application's own page: an address of its scheme in a window made for its pages.
  bool local() const { return app_pages_ && is_app_url(url_); }
  bool app_pages() const { return app_pages_; }

  // The document's bridge asks for its key: given once per document, and only to a bridge that names the
  // document's own address. Errors: the refusal text for the page.
  std::expected<std::string, std::string> hello(std::string_view claimed_url);
  // True when `key` is the one this document's bridge was given.
  bool holds_key(std::string_view key) const;

 private:
  std::string window_label_;
  bool app_pages_;
  std::string url_;
  std::string key_;  // empty until the document's bridge said hello
  bool provisional_ = false;
};

// Where calls that pass the check go.
struct BridgeRoutes {
  const acl::CommandGrantTable& grants;
  const std::map<std::string, Plugin, std::less<>>& plugins;
  const CommandHandler& handler;
  Runtime& runtime;
  AppHandle app;
};

// One message from a document's bridge, answered through `responder`: at once when it is refused, later when
// the command takes its time. Main thread.
void handle_bridge_message(std::string_view text, BridgeDocument& document, const BridgeRoutes& routes,
                           std::shared_ptr<Responder> responder);

}  // namespace shell::detail
