// The web-view scenario of the application's own scheme: only the windows made for its pages show them.
#pragma once

namespace shell_test {

[[noreturn]] void app_scheme();

}  // namespace shell_test
