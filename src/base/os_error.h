// Errors of the operating system as the player sees them: the system's message, then " (os error N)".
#pragma once

#include <string>

namespace valdrune {

// The system's message for an error number (errno on POSIX, a Win32 error code on Windows), then
// " (os error N)".
std::string os_error_text(int error_number);

// The number of the calling thread's last failed system call (errno, or GetLastError on Windows).
int last_os_error();

struct OsError {
  int code = 0;      // 0 for failures the system did not number
  std::string text;  // what is shown

  static OsError last() { return of(last_os_error()); }
  static OsError of(int code) { return {code, os_error_text(code)}; }
  // The system's own error for a file over a size limit.
  static OsError file_too_large();

  bool not_found() const;      // no such file, or a folder of its path missing
  bool access_denied() const;  // the user may not do it
};

}  // namespace valdrune
