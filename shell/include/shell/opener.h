// The link-opener plug-in: opens URLs and paths with the system's default handler and reveals items in their
// folder. Its page script sends links that ask for a new window to "plugin:opener|open_url".
#pragma once

#include <string_view>

#include "shell/plugin.h"

namespace shell::opener {

// Commands "open_url" (only URLs that the allow globs of the grant table's global scope "opener" admit and no
// deny glob refuses), "open_path" and "reveal_item_in_dir".
Plugin plugin();

// Adds the read-only member `opener` (openUrl, openPath, revealItemInDir) to `window.__SHELL__`.
std::string_view global_api_script();

}  // namespace shell::opener
