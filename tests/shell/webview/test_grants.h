// The grant table the web-view tests run with.
#pragma once

#include <memory>

#include "shell/acl_manifest.h"

namespace shell_test {

// The test commands and the plug-in commands the pages use, for every window, from app pages and from
// http://127.0.0.1:*; "local_only" from app pages alone; "forbidden" and every other key from nowhere. The
// opener's global scope is the catalogue's default URL globs.
std::shared_ptr<const shell::acl::CommandGrantTable> test_grants();

}  // namespace shell_test
