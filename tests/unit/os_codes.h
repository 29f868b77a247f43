// The system's numbers for the failures the tests provoke.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace valdrune::os_codes {

// Windows replaces no file that another handle holds open; POSIX lets the holder keep the old file.
#ifdef _WIN32
constexpr bool open_files_can_be_replaced = false;
#else
constexpr bool open_files_can_be_replaced = true;
#endif

#ifdef _WIN32
constexpr int not_found = ERROR_FILE_NOT_FOUND;
constexpr int access_denied = ERROR_ACCESS_DENIED;
constexpr int is_a_folder = ERROR_ACCESS_DENIED;       // opening a folder as a file
constexpr int file_in_the_way = ERROR_ALREADY_EXISTS;  // a file where a folder is to be made
#else
constexpr int not_found = ENOENT;
constexpr int access_denied = EACCES;
constexpr int is_a_folder = EISDIR;
constexpr int file_in_the_way = ENOTDIR;
#endif

}  // namespace valdrune::os_codes
