// The grant table the web-view tests run with.
#pragma once

#include <memory>

#include "shell/acl.h"

namespace shell_test {

// Refuses "forbidden" everywhere, "local_only" outside app pages, every remote page not on
// http://127.0.0.1:*, and every window labelled "stranger"; the opener's scope holds the four default globs.
std::shared_ptr<const shell::acl::CommandGrantTable> test_grants();

}  // namespace shell_test
