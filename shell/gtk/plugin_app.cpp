// "plugin:app|…": what the package information says about the application.
#include "gtk/gtk_app.h"

namespace shell::detail {

// The shell's own version, reported by "plugin:app|toolkit_version".
constexpr std::string_view toolkit_version = "0.1.0";

Plugin app_plugin(GtkApp& core) {
  Plugin p{"app", "", {}};
  auto answer = [](auto value) {
    return PluginCommand{[value](Invoke& invoke) { invoke.resolve(value()); }};
  };
  const auto& context = core.context;
  p.commands["name"] = answer([&context] { return nlohmann::json(context.package.name); });
  p.commands["version"] = answer([&context] { return nlohmann::json(context.package.version.to_string()); });
  p.commands["identifier"] = answer([&context] { return nlohmann::json(context.config.identifier); });
  p.commands["toolkit_version"] = answer([] { return nlohmann::json(toolkit_version); });
  // The program runs as built, not from an installer bundle.
  p.commands["bundle_type"] = answer([] { return nlohmann::json(nullptr); });
  p.commands["supports_multiple_windows"] = answer([] { return nlohmann::json(true); });
  return p;
}

}  // namespace shell::detail
