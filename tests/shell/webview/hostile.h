// The web-view scenario of pages that attack the bridge.
#pragma once

namespace shell_test {

[[noreturn]] void hostile();

}  // namespace shell_test
