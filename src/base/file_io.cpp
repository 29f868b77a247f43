// The parts of the file layer that are the same on every system.
#include "base/file_io.h"

#include <algorithm>
#include <system_error>

#include "base/memory_advice.h"

namespace valdrune {
namespace {

std::expected<void, std::string> write_in_place(File& file, std::string_view bytes, Padding padding) {
  std::string padded;
  std::string_view first = bytes;
  if (auto info = file.info(); info && info->size > bytes.size() && info->size <= padding.up_to) {
    padded.assign(bytes);
    padded.resize(static_cast<std::size_t>(info->size), padding.byte);
    first = padded;
  }
  // Once the first byte is written there is nothing to go back to: a disk without room for the whole text
  // refuses the save before that.
  auto written = file.reserve(first.size());
  if (written) written = file.write_all(first);
  if (written) written = file.truncate(bytes.size());
  if (written) written = file.flush();
  if (written) written = file.close();
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

constexpr bool is_ascii_alphanumeric(auto c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::optional<std::filesystem::path> resolve_below(const std::filesystem::path& folder,
                                                   const std::filesystem::path& relative) {
  if (!relative.is_relative() || relative.has_root_name() ||
      std::find(relative.begin(), relative.end(), "..") != relative.end())
    return std::nullopt;
  std::error_code ec;
  const auto resolved_folder = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  auto resolved = std::filesystem::canonical(folder / relative, ec);
  if (ec) return std::nullopt;
  auto [in_folder, in_resolved] =
      std::mismatch(resolved_folder.begin(), resolved_folder.end(), resolved.begin(), resolved.end());
  if (in_folder != resolved_folder.end() || in_resolved == resolved.end()) return std::nullopt;
  return resolved;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  auto file = File::open_for_reading(path);
  if (!file) return std::unexpected(std::move(file.error().text));
  // Room for the file as it is now and one byte more, to meet its end in the same read, filled by the reads
  // themselves: a file of megabytes is copied once, into memory touched once.
  std::size_t room = 65536;
  if (auto info = file->info(); info && info->kind == FileKind::regular) {
    if (info->size > limit) return std::unexpected(OsError::file_too_large().text);
    room = static_cast<std::size_t>(info->size) + 1;
  }
  std::string content;
  content.reserve(room + read_ahead_room);
  advise_huge_pages(content.data(), content.capacity());
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {  // it grew meanwhile
      content.reserve((used == 0 ? room : 2 * used) + read_ahead_room);
      content.resize(content.capacity() - read_ahead_room);
    }
    auto n = file->read_some(content.data() + used, content.size() - used);
    if (!n) return std::unexpected(std::move(n.error().text));
    if (*n == 0) {
      content.resize(used);
      return content;
    }
    // A file that grows while it is read, or a device that never ends, stops at the limit as well.
    if (*n > limit - used) return std::unexpected(OsError::file_too_large().text);
    used += *n;
  }
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = File::create(path);
  if (!file) return std::unexpected(std::move(file.error().text));
  auto written = file->write_all(bytes);
  if (written) written = file->close();
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes, Padding padding) {
  const auto target = resolve_links(path);
  // Opening the old file for writing asks the system whether this user may change it at all; the folder's
  // permissions alone would let a replacement through.
  std::optional<File> old;
  std::optional<std::uint32_t> permissions;
  if (auto opened = File::open_for_writing(target)) {
    old = std::move(*opened);
    if (auto info = old->info()) permissions = info->permissions;
  } else if (!opened.error().not_found()) {
    return std::unexpected(std::move(opened.error().text));
  }

  std::filesystem::path temp;
  auto made = File::create_temporary(target, temp, permissions);
  if (!made) {
    if (old && made.error().access_denied()) return write_in_place(*old, bytes, padding);
    return std::unexpected(std::move(made.error().text));
  }
  auto fail = [&](OsError error) -> std::expected<void, std::string> {
    *made = File();
    (void)remove_file(temp);
    return std::unexpected(std::move(error.text));
  };
  auto written = made->write_all(bytes);
  if (written) written = made->flush();
  if (written) written = made->close();
  if (!written) return fail(std::move(written.error()));
  old.reset();  // Windows replaces no file that is still open
  if (auto replaced = replace_file(temp, target); !replaced) return fail(std::move(replaced.error()));
  return {};
}

void remove_left_temporaries(const std::filesystem::path& path) {
  // The names create_temporary gives: the file's own name, a dot and six letters or digits.
  const auto target = resolve_links(path);
  const auto prefix = target.filename().native() + std::filesystem::path::value_type('.');
  constexpr std::size_t suffix_length = 6;
  auto folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().native();
    if (name.size() != prefix.size() + suffix_length || !name.starts_with(prefix)) continue;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](auto c) { return is_ascii_alphanumeric(c); }))
      continue;
    std::error_code not_a_file;
    if (!it->is_regular_file(not_a_file) || it->is_symlink(not_a_file)) continue;
    (void)remove_file(it->path());  // one that cannot go stays until a later save
  }
}

}  // namespace valdrune
