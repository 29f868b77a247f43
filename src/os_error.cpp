#include "os_error.h"

#include <fmt/format.h>
#include <cstring>

namespace valdrune {

std::string os_error_text(int error_number) {
  char buf[256];
  // GNU strerror_r returns the message, which need not be in buf.
  const char* message = strerror_r(error_number, buf, sizeof buf);
  return fmt::format("{} (os error {})", message, error_number);
}

}  // namespace valdrune
