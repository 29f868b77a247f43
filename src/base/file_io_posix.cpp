// The file layer on POSIX systems.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#endif
#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "base/file_io.h"
#include "base/text.h"

namespace valdrune {
namespace {

std::expected<File::Handle, OsError> open_handle(const std::filesystem::path& path, int flags) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EINTR) return std::unexpected(OsError::last());
  }
}

// Fails with ELOOP where a symbolic link is on the way, and with ENOSYS where the system cannot tell.
std::expected<File::Handle, OsError> open_without_links(const std::filesystem::path& path, int flags) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS;
  for (;;) {
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Kernels before openat2 and sandboxes that filter it.
    if (errno == ENOSYS || errno == EPERM) return std::unexpected(OsError::of(ENOSYS));
    if (errno != EINTR) return std::unexpected(OsError::last());
  }
#else
  (void)path;
  (void)flags;
  return std::unexpected(OsError::of(ENOSYS));
#endif
}

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode)   ? FileKind::regular
              : S_ISDIR(st.st_mode) ? FileKind::folder
                                    : FileKind::other;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  return info;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

std::string path_to_utf8(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (is_open()) ::close(handle_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() {
  if (is_open()) ::close(handle_);
}

bool File::is_open() const { return handle_ >= 0; }

File::Handle File::release() { return std::exchange(handle_, -1); }

// O_NONBLOCK only keeps the open of a FIFO from waiting for its other end; regular files ignore it.
std::expected<File, OsError> File::open_for_reading(const std::filesystem::path& path) {
  auto fd = open_handle(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, OsError> File::open_for_reading_below(const std::filesystem::path& folder,
                                                          const std::filesystem::path& relative) {
  if (std::find(relative.begin(), relative.end(), "..") != relative.end() || !relative.is_relative())
    return std::unexpected(OsError::of(ENOENT));
  // Where no link is on the way, the path's text alone says where it leads, and that lies below the folder:
  // only paths with a link pay for resolving both.
  auto fd = open_without_links(folder / relative, O_RDONLY | O_NONBLOCK);
  if (fd) return File(*fd);
  if (int e = fd.error().code; e == ENOENT || e == ENOTDIR || e == EACCES) return std::unexpected(fd.error());
  auto resolved = resolve_below(folder, relative);
  if (!resolved) return std::unexpected(OsError::of(ENOENT));
  // The resolved path holds no link; one put into it since is not followed.
  fd = open_without_links(*resolved, O_RDONLY | O_NONBLOCK);
  if (!fd && fd.error().code == ENOSYS) fd = open_handle(*resolved, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, OsError> File::create(const std::filesystem::path& path) {
  auto fd = open_handle(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, OsError> File::create_new(const std::filesystem::path& path) {
  // What stays in the way (a folder, or a file that reappeared) fails the exclusive create.
  (void)::unlink(path.c_str());
  auto fd = open_handle(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, OsError> File::open_for_writing(const std::filesystem::path& path) {
  auto fd = open_handle(path, O_WRONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, OsError> File::open_or_create(const std::filesystem::path& path) {
  auto fd = open_handle(path, O_RDWR | O_CREAT);
  if (!fd) return std::unexpected(fd.error());
  return File(*fd);
}

std::expected<File, OsError> File::create_temporary(const std::filesystem::path& beside,
                                                    std::filesystem::path& created,
                                                    std::optional<std::uint32_t> permissions) {
  std::string name = beside.native() + ".XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(OsError::last());
  File file(fd);
  created = name;
  // mkostemp makes the file private to its owner.
  if (::fchmod(fd, static_cast<mode_t>(permissions.value_or(0644))) != 0) {
    auto error = OsError::last();
    file = File();
    ::unlink(name.c_str());
    return std::unexpected(error);
  }
  return file;
}

std::expected<std::size_t, OsError> File::read_some(char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(handle_, data, std::min<std::size_t>(size, SSIZE_MAX));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(OsError::last());
  }
}

std::expected<void, OsError> File::write_all(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(handle_, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, SSIZE_MAX));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(OsError::last());
    if (n == 0) return std::unexpected(OsError{0, "failed to write whole buffer"});
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, OsError> File::truncate(std::uint64_t size) {
  if (::ftruncate(handle_, static_cast<off_t>(size)) != 0) return std::unexpected(OsError::last());
  return {};
}

std::expected<void, OsError> File::reserve(std::uint64_t size) {
  struct stat before {};
  if (::fstat(handle_, &before) != 0) return std::unexpected(OsError::last());
  if (static_cast<std::uint64_t>(before.st_size) >= size) return {};
  // Room on the disk is not all: past this process's file-size limit the write would stop part of the way.
  if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                      size > static_cast<std::uint64_t>(limit.rlim_cur))
    return std::unexpected(OsError::of(EFBIG));
#ifdef __linux__
  // Room past the end without the end moving: a process that dies before it writes leaves the file as it
  // was, not grown by zero bytes that its format would not read.
  for (;;) {
    if (::fallocate(handle_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return {};
    if (errno != EINTR) break;
  }
  if (errno != EOPNOTSUPP) return std::unexpected(OsError::last());
#endif
  int error = 0;
  do {
    error = ::posix_fallocate(handle_, 0, static_cast<off_t>(size));
  } while (error == EINTR);
  if (error == 0) return {};
  // A file system may have grown the file part of the way before it ran out of room.
  (void)::ftruncate(handle_, before.st_size);
  return std::unexpected(OsError::of(error));
}

std::expected<bool, OsError> File::lock(std::uint64_t slot, bool wait) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(slot);
  range.l_len = 1;
  // Locks of the open file, not of the process: two open files of one process exclude each other too, and
  // closing some other descriptor of the file ends none of them.
  for (;;) {
    if (::fcntl(handle_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return true;
    if (errno == EINTR) continue;
    if (!wait && (errno == EAGAIN || errno == EACCES)) return false;
    return std::unexpected(OsError::last());
  }
}

std::expected<void, OsError> File::flush() {
  if (::fsync(handle_) != 0) return std::unexpected(OsError::last());
  return {};
}

std::expected<FileInfo, OsError> File::info() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return std::unexpected(OsError::last());
  return info_of(st);
}

std::expected<void, OsError> File::close() {
  int rc = ::close(handle_);
  handle_ = -1;
  if (rc != 0) return std::unexpected(OsError::last());
  return {};
}

std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(OsError::last());
  return info_of(st);
}

std::expected<void, OsError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(OsError::last());
  return {};
}

std::expected<void, OsError> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(OsError::last());
  return {};
}

std::filesystem::path resolve_links(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  // As many links as the system itself follows in one path.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    auto next = std::filesystem::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  return {};
}

}  // namespace valdrune
