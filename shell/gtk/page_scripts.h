// The page-side scripts of shell/js, compiled in.
#pragma once

#include <string_view>

namespace shell::gtk::scripts {

extern const std::string_view internals;     // a function expression; call it with its configuration
extern const std::string_view global_api;    // window.__SHELL__
extern const std::string_view opener_links;  // link clicks that ask for a new window
extern const std::string_view opener_api;    // window.__SHELL__.opener

}  // namespace shell::gtk::scripts
