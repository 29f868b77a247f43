// What the web-view scenarios that drive pages from the native side share.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace shell_test {

// `text` with every occurrence of each name replaced by its value.
std::string fill(std::string text, const std::map<std::string, std::string>& values);
// A query string as the page encoded it (encodeURIComponent), decoded.
std::string percent_decode(std::string_view text);
// Runs `fn` on the main loop, at once or after `ms` milliseconds.
void on_main(std::function<void()> fn);
void after(int ms, std::function<void()> fn);
// The web view of the top-level window titled `title`; null when there is none.
WebKitWebView* view_titled(std::string_view title);
// Runs `body` as an async function in the shell's own world of `view`'s page and hands on its result as text,
// or the script's error.
void in_bridge_world(WebKitWebView* view, const std::string& body,
                     std::function<void(std::expected<std::string, std::string>)> done);

}  // namespace shell_test
