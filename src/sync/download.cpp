#include "sync/download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#include <optional>

#include "file_io.h"
#include "os_error.h"
#include "sync/file_check.h"
#include "sync/sha256.h"
#include "text.h"

namespace valdrune::sync {
namespace {

// The digest's part of the temporary name. The manifest's text never shapes a path: a digest that is not
// hexadecimal (which can never match) gets a word that no hexadecimal prefix can be.
std::string_view digest_tag(std::string_view sha256) {
  bool hex = !sha256.empty() && sha256.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  return hex ? sha256.substr(0, 12) : std::string_view("invalid");
}

// Paths in error texts: characters that are not valid text replaced.
std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

std::string last_component(std::string_view manifest_path) {
  auto cut = manifest_path.find_last_of("/\\");
  auto name = cut == std::string_view::npos ? manifest_path : manifest_path.substr(cut + 1);
  return name.empty() ? std::string("file") : std::string(name);
}

std::expected<void, std::string> write_all(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error_text(errno));
    if (n == 0) return std::unexpected("failed to write whole buffer");
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> copy_bytes(const std::filesystem::path& from,
                                            const std::filesystem::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::unexpected(os_error_text(errno));
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    int error = errno;
    ::close(in);
    return std::unexpected(os_error_text(error));
  }
  std::expected<void, std::string> result;
  auto buffer = std::make_unique<char[]>(download_block);
  for (;;) {
    ssize_t n = ::read(in, buffer.get(), download_block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = std::unexpected(os_error_text(errno));
      break;
    }
    if (n == 0) break;
    if (result = write_all(out, buffer.get(), static_cast<std::size_t>(n)); !result) break;
  }
  ::close(in);
  if (::close(out) != 0 && result) result = std::unexpected(os_error_text(errno));
  return result;
}

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& target, const ManifestFile& file) {
  return target.parent_path() /
         fmt::format("{}.{}.partial", last_component(file.path), digest_tag(file.sha256));
}

std::expected<std::filesystem::path, std::string> download_file(const HttpClient& client,
                                                                const ClientSettings& settings,
                                                                const std::filesystem::path& root,
                                                                const ManifestFile& file) {
  auto fail = [&](std::string_view text) { return std::unexpected(fmt::format("{}: {}", file.path, text)); };
  auto url = file_request_url(settings.manifest_url, file.path);
  auto target = target_path(root, file.path);
  if (!target) return std::unexpected(target.error());
  auto folder = target->parent_path();
  if (!folder.empty()) {
    if (auto made = create_folders(folder); !made)
      return std::unexpected(fmt::format("{}: mkdir {}: {}", file.path, path_text(folder), made.error()));
  }

  auto partial = partial_path(*target, file);
  int fd = -1;
  Sha256 sha;
  auto on_head = [&](const ResponseHead& head) -> std::expected<void, std::string> {
    if (head.status >= 400 && head.status <= 599)
      return std::unexpected(status_error_text(head.status, head.url, head.reason));
    fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return std::unexpected(fmt::format("create {}: {}", path_text(partial), os_error_text(errno)));
    return {};
  };
  auto on_data = [&](std::span<const char> data) -> std::expected<void, std::string> {
    sha.update(data.data(), data.size());
    return write_all(fd, data.data(), data.size());
  };
  auto got = client.get(url, on_head, on_data);
  if (!got) {
    if (fd >= 0) ::close(fd);  // the partial file stays; the next attempt truncates it
    return fail(got.error());
  }
  if (::close(fd) != 0) return fail(os_error_text(errno));

  auto digest = sha.hex_digest();
  if (!same_digest(digest, file.sha256)) {
    ::unlink(partial.c_str());
    return std::unexpected(
        fmt::format("Hash mismatch f\u00fcr {}: erwartet {}, got {}", file.path, file.sha256, digest));
  }
  if (auto moved = finalize_partial(partial, *target); !moved) return fail(moved.error());
  return *target;
}

std::expected<void, std::string> finalize_partial(const std::filesystem::path& partial,
                                                  const std::filesystem::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && ::unlink(target.c_str()) != 0)
    return std::unexpected(fmt::format("remove {}: {}", path_text(target), os_error_text(errno)));
  if (::rename(partial.c_str(), target.c_str()) == 0) return {};
  auto rename_error = os_error_text(errno);
  auto copied = copy_bytes(partial, target);
  if (!copied)
    return std::unexpected(fmt::format("rename/copy {} \u2192 {}: {} / {}", path_text(partial),
                                       path_text(target), rename_error, copied.error()));
  ::unlink(partial.c_str());
  return {};
}

}  // namespace valdrune::sync
