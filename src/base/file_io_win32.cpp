// The file layer on Windows: the wide-character calls, so that every name is the UTF-16 of its UTF-8 text.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/file_io.h"

namespace valdrune {
namespace {

// Others may read, write, rename and delete a file the launcher has open, as on POSIX.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile count in 32 bits.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

// Each open lets other handles read, write and delete the file meanwhile; a failure becomes the
// thread's last error. Access 0 with FILE_FLAG_BACKUP_SEMANTICS, as file_info and resolve_links
// pass, opens a folder for its metadata.
std::expected<HANDLE, OsError> open_handle(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                           DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  HANDLE h = CreateFileW(path.c_str(), access, share_all, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(OsError::last());
  return h;
}

std::int64_t unix_seconds(FILETIME time) {
  // 100-nanosecond steps since 1601-01-01.
  constexpr std::int64_t steps_per_second = 10'000'000;
  constexpr std::int64_t epoch_offset = 116'444'736'000'000'000;
  auto steps = static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  auto since_epoch = steps - epoch_offset;
  auto seconds = since_epoch / steps_per_second;
  // Division truncates toward zero, so a negative remainder means the quotient is one too high:
  // since_epoch = -15,000,000 gives seconds -1 and remainder -5,000,000, so -2 is returned, the
  // floor of -1.5.
  return since_epoch % steps_per_second < 0 ? seconds - 1 : seconds;
}

// Mixes the process id, the tick count and a shared atomic counter whose term changes with every
// call; two names can still collide, and create_temporary retries when they do.
std::wstring unique_suffix() {
  static std::atomic<unsigned> counter{0};
  auto mixed = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64() ^
               (std::uint64_t{counter.fetch_add(1)} * 0x9E3779B97F4A7C15ull);
  constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::wstring suffix = L".";
  // Takes the six lowest base-36 digits of mixed, least significant first.
  for (int i = 0; i < 6; ++i, mixed /= 36) suffix += digits[mixed % 36];
  return suffix;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  // Empty text skips conversion. The first call, with no buffer, counts the UTF-16 units; the
  // second fills a string of exactly that size.
  if (text.empty()) return {};
  int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return std::filesystem::path(std::move(wide));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  if (wide.empty()) return {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                  nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes, nullptr,
                      nullptr);
  return text;
}

// The moved-from File gets INVALID_HANDLE_VALUE, so its destructor closes nothing and the handle
// keeps one owning File.
File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) CloseHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  return *this;
}

File::~File() {
  if (is_open()) CloseHandle(handle_);
}

bool File::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

File::Handle File::release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

std::expected<File, OsError> File::open_for_reading(const std::filesystem::path& path) {
  auto h = open_handle(path, GENERIC_READ, OPEN_EXISTING);
  if (!h) return std::unexpected(h.error());
  return File(*h);
}

std::expected<File, OsError> File::open_for_reading_below(const std::filesystem::path& folder,
                                                          const std::filesystem::path& relative) {
  auto resolved = resolve_below(folder, relative);
  if (!resolved) return std::unexpected(OsError::of(ERROR_FILE_NOT_FOUND));
  // A link put into the resolved path between the check and the open would be followed here.
  return open_for_reading(*resolved);
}

std::expected<File, OsError> File::create(const std::filesystem::path& path) {
  auto h = open_handle(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!h) return std::unexpected(h.error());
  return File(*h);
}

std::expected<File, OsError> File::create_new(const std::filesystem::path& path) {
  // DeleteFileW removes a link itself; what stays in the way fails CREATE_NEW, which follows no link.
  (void)DeleteFileW(path.c_str());
  auto h = open_handle(path, GENERIC_WRITE, CREATE_NEW);
  if (!h) return std::unexpected(h.error());
  return File(*h);
}

std::expected<File, OsError> File::open_for_writing(const std::filesystem::path& path) {
  auto h = open_handle(path, GENERIC_WRITE, OPEN_EXISTING);
  if (!h) return std::unexpected(h.error());
  return File(*h);
}

std::expected<File, OsError> File::open_or_create(const std::filesystem::path& path) {
  auto h = open_handle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (!h) return std::unexpected(h.error());
  return File(*h);
}

std::expected<File, OsError> File::create_temporary(const std::filesystem::path& beside,
                                                    std::filesystem::path& created,
                                                    std::optional<std::uint32_t> /*permissions*/) {
  // The permissions argument is unused. CREATE_NEW never reuses an existing name, and created is
  // set only on success.
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path name = beside.native() + unique_suffix();
    auto h = open_handle(name, GENERIC_WRITE, CREATE_NEW);
    if (h) {
      created = std::move(name);
      return File(*h);
    }
    // Attempts run from 0 to 100, so up to 101 names are tried before the last ERROR_FILE_EXISTS
    // is returned; any other error ends the loop at once.
    if (h.error().code != ERROR_FILE_EXISTS || attempt == 100) return std::unexpected(h.error());
  }
}

std::expected<std::size_t, OsError> File::read_some(char* data, std::size_t size) {
  DWORD got = 0;
  // One ReadFile of at most 2^30 bytes may return fewer than size; a pipe whose writer closed and
  // a reported end of file both give 0, the end of data, not an error.
  if (!ReadFile(handle_, data, static_cast<DWORD>(std::min(size, largest_transfer)), &got, nullptr)) {
    auto error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(OsError::of(static_cast<int>(error)));
  }
  return got;
}

std::expected<void, OsError> File::write_all(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    DWORD put = 0;
    // Chunks of at most 2^30 bytes fit the DWORD count; a success that wrote nothing is an error,
    // since the loop would otherwise never advance.
    auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, largest_transfer));
    if (!WriteFile(handle_, bytes.data() + done, chunk, &put, nullptr))
      return std::unexpected(OsError::last());
    if (put == 0) return std::unexpected(OsError{0, "failed to write whole buffer"});
    done += put;
  }
  return {};
}

std::expected<void, OsError> File::truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  // Sets the end of file through the handle to exactly size, which extends the file when size lies
  // past its end.
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
    return std::unexpected(OsError::last());
  return {};
}

std::expected<void, OsError> File::reserve(std::uint64_t size) {
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard))
    return std::unexpected(OsError::last());
  // The bytes the file already has keep their clusters; an allocation below the end would cut the file.
  if (size <= static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) ||
      size <= static_cast<std::uint64_t>(standard.AllocationSize.QuadPart))
    return {};
  // Example: a 10-byte file with 4,096 bytes allocated already covers a reserve of 3,000 and
  // returned above. Otherwise the allocation grows to size, reserving clusters while the end of
  // file stays where it was.
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(handle_, FileAllocationInfo, &allocation, sizeof allocation)) return {};
  auto error = GetLastError();
  // A file system that cannot reserve room (Wine's) is written without.
  if (error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
    return {};
  return std::unexpected(OsError::of(static_cast<int>(error)));
}

std::expected<bool, OsError> File::lock(std::uint64_t slot, bool wait) {
  // One byte at offset slot is locked exclusively; the 64-bit offset is split across Offset and
  // OffsetHigh, and the byte need not lie inside the file.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(slot);
  at.OffsetHigh = static_cast<DWORD>(slot >> 32);
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(handle_, flags, 0, 1, 0, &at)) return true;
  // Without waiting, a lock held elsewhere fails with ERROR_LOCK_VIOLATION, which is reported as
  // false rather than as an error.
  if (!wait && GetLastError() == ERROR_LOCK_VIOLATION) return false;
  return std::unexpected(OsError::last());
}

std::expected<void, OsError> File::flush() {
  if (!FlushFileBuffers(handle_)) return std::unexpected(OsError::last());
  return {};
}

std::expected<FileInfo, OsError> File::info() const {
  FileInfo info;
  // GetFileType returns FILE_TYPE_UNKNOWN both on failure and for an unknown type; clearing the
  // last error first lets only a newly set error count as failure.
  SetLastError(NO_ERROR);
  DWORD type = GetFileType(handle_);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return std::unexpected(OsError::last());
  if (type != FILE_TYPE_DISK) return info;  // a device or a pipe
  BY_HANDLE_FILE_INFORMATION details{};
  if (!GetFileInformationByHandle(handle_, &details)) return std::unexpected(OsError::last());
  // Anything without the folder attribute counts as regular; permissions are not filled on this
  // platform.
  info.kind =
      (details.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
  info.size = (std::uint64_t{details.nFileSizeHigh} << 32) | details.nFileSizeLow;
  info.modified_seconds = unix_seconds(details.ftLastWriteTime);
  return info;
}

std::expected<void, OsError> File::close() {
  BOOL closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (!closed) return std::unexpected(OsError::last());
  return {};
}

std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path) {
  // No access asked: the metadata only. The flag lets a folder be opened.
  auto h = open_handle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!h) return std::unexpected(h.error());
  return File(*h).info();
}

std::expected<void, OsError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  // MOVEFILE_REPLACE_EXISTING overwrites the target, and MOVEFILE_WRITE_THROUGH returns only once
  // the move has been flushed to disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(OsError::last());
  return {};
}

std::expected<void, OsError> remove_file(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) return std::unexpected(OsError::last());
  return {};
}

std::filesystem::path resolve_links(const std::filesystem::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // A path that cannot be read, or that is no reparse point, is returned unchanged, as is one
  // whose open or name lookup fails.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link, so the final name below is that
  // of its target; link closes the handle on every return.
  auto h = open_handle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!h) return path;
  File link(*h);
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(*h, final_path.data(), static_cast<DWORD>(final_path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return path;
    // On success the length excludes the terminator and is below the buffer size; otherwise it is
    // the size needed. A 300-character path against 260 units returns 301, the buffer grows to
    // 301, and the next call returns 300, which is kept.
    if (length < final_path.size()) {
      final_path.resize(length);
      return final_path;
    }
    final_path.resize(length);
  }
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  auto is_folder = [](const std::filesystem::path& p) {
    DWORD attributes = GetFileAttributesW(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  if (is_folder(folder)) return {};
  auto parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto made = create_folders(parent); !made) return made;
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr)) {
    auto error = GetLastError();
    // Something else may have made the folder since the check; ERROR_ALREADY_EXISTS counts as
    // success only when a folder is there, not a file.
    if (error == ERROR_ALREADY_EXISTS && is_folder(folder)) return {};
    return std::unexpected(os_error_text(static_cast<int>(error)));
  }
  return {};
}

}  // namespace valdrune
