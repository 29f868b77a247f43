// A plug-in: a named set of commands reached by pages as "plugin:{name}|{command}", and a page script.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/invoke.h"

namespace shell {

struct PluginCommand {
  std::function<void(Invoke&)> run;  // must answer the call
  // Synchronous commands run on the main thread as the call arrives; the others run as tasks on the runtime.
  bool synchronous = true;
};

struct Plugin {
  std::string name;
  // Added to every web view's main frame at the start of every document, after the shell's internals.
  std::string page_script;
  std::map<std::string, PluginCommand, std::less<>> commands;
};

}  // namespace shell
