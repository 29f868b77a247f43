#pragma once

#include <string>

namespace valdrune {

// The system's message for an error number, then " (os error N)".
std::string os_error_text(int error_number);

}  // namespace valdrune
