#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "file_descriptor.h"
#include "os_error.h"

namespace valdrune {
std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  std::string content;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  return content;
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  return {};
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes) {
  std::string temp = path.string() + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  auto fail = [&](int error) -> std::expected<void, std::string> {
    ::unlink(temp.c_str());
    return std::unexpected(os_error_text(error));
  };
  ::fchmod(fd.get(), 0644);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) {
      ::unlink(temp.c_str());
      return std::unexpected("failed to write whole buffer");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.close() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace valdrune
