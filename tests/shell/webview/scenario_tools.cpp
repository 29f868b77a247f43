#include "scenario_tools.h"

#include <glib.h>

namespace shell_test {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

std::string fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
      text.replace(at, name.size(), value);
    }
  }
  return text;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void on_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), drop);
}

void after(int ms, std::function<void()> fn) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_once, new std::function<void()>(std::move(fn)), drop);
}

}  // namespace shell_test
