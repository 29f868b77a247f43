// A plug-in: a named set of commands reached by pages as "plugin:{name}|{command}", and a page script; and
// the application's own command handler.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace shell {

class Invoke;  // shell/invoke.h

struct PluginCommand {
  std::function<void(Invoke&)> run;  // must answer the call
  // Synchronous commands run on the main thread as the call arrives; the others run as tasks on the runtime.
  bool synchronous = true;
};

// The application's command handler: takes the calls that no plug-in of the shell addresses. Returns true
// when it took the call (it answers now or later, from any thread), false when it does not know the command
// (the shell then answers "Command {} not found"). Called on the main thread.
using CommandHandler = std::function<bool(Invoke&)>;

struct Plugin {
  std::string name;
  // Added to every web view's main frame at the start of every document, after the shell's internals.
  std::string page_script;
  std::map<std::string, PluginCommand, std::less<>> commands;
};

}  // namespace shell
