// The parts of the builder that need no toolkit; Builder::build lives with the back end.
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "shell/builder.h"

namespace shell {

void fatal(std::string_view message) {
  fmt::print(stderr, "{}\n", message);
  std::fflush(stderr);
  std::_Exit(101);
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::manage_erased(std::type_index type, std::shared_ptr<void> state) {
  if (!states_.emplace(type, std::move(state)).second) {
    fatal(fmt::format("state of type {} is already managed", type.name()));
  }
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

}  // namespace shell
