// What the web-view scenarios that drive pages from the native side share.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace shell_test {

// `text` with every occurrence of each name replaced by its value.
std::string fill(std::string text, const std::map<std::string, std::string>& values);
// A query string as the page encoded it (encodeURIComponent), decoded.
std::string percent_decode(std::string_view text);
// Runs `fn` on the main loop, at once or after `ms` milliseconds.
void on_main(std::function<void()> fn);
void after(int ms, std::function<void()> fn);

}  // namespace shell_test
