// The rule for window labels and event names.
#pragma once

#include <string_view>

namespace shell {

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool valid_label(std::string_view text);

}  // namespace shell
