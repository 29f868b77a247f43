/*
 * Turns a platform error number into text and classes: on Windows FormatMessageW supplies the
 * message, converted to UTF-8 with trailing line breaks and spaces cut, and on POSIX strerror_r
 * does; both forms end in " (os error N)". not_found and access_denied map each platform's codes
 * onto the two classes OsError offers.
 */
#include "base/os_error.h"

#include <fmt/format.h>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace valdrune {

#ifdef _WIN32

std::string os_error_text(int error_number) {
  wchar_t* message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error_number), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text;
  if (length > 0) {
    // Two passes: count the UTF-8 bytes, then convert into a string of that size.
    int bytes =
        WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
  }
  LocalFree(message);
  // The system ends its messages with a line break.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A number the system has no message for falls back to "Unknown error N", still followed by the
  // number.
  if (text.empty()) text = fmt::format("Unknown error {}", error_number);
  return fmt::format("{} (os error {})", text, error_number);
}

int last_os_error() { return static_cast<int>(GetLastError()); }

bool OsError::not_found() const { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool OsError::access_denied() const { return code == ERROR_ACCESS_DENIED; }

OsError OsError::file_too_large() { return of(ERROR_FILE_TOO_LARGE); }

#else

std::string os_error_text(int error_number) {
  char buf[256];
  // GNU strerror_r returns the message, which need not be in buf.
  const char* message = strerror_r(error_number, buf, sizeof buf);
  return fmt::format("{} (os error {})", message, error_number);
}

int last_os_error() { return errno; }

bool OsError::not_found() const { return code == ENOENT; }

// EPERM counts as denied alongside EACCES.
bool OsError::access_denied() const { return code == EACCES || code == EPERM; }

OsError OsError::file_too_large() { return of(EFBIG); }

#endif

}  // namespace valdrune
