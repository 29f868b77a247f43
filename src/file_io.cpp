// The parts of the file layer that are the same on every system.
#include "file_io.h"

#include "memory_advice.h"

namespace valdrune {
namespace {

std::expected<void, std::string> write_in_place(File& file, std::string_view bytes) {
  auto written = file.write_all(bytes);
  if (written) written = file.truncate(bytes.size());
  if (written) written = file.flush();
  if (written) written = file.close();
  if (!written) return std::unexpected(std::move(written.error().text));
  return {};
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  auto file = File::open_for_reading(path);
  if (!file) return std::unexpected(std::move(file.error().text));
  // Room for the file as it is now and one byte more, to meet its end in the same read, filled by the reads
  // themselves: a file of megabytes is copied once, into memory touched once.
  std::size_t room = 65536;
  if (auto info = file->info(); info && info->kind == FileKind::regular)
    room = static_cast<std::size_t>(info->size) + 1;
  std::string content;
  content.reserve(room);
  advise_huge_pages(content.data(), content.capacity());
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(used == 0 ? room : 2 * used);  // it grew meanwhile
    auto n = file->read_some(content.data() + used, content.size() - used);
    if (!n) return std::unexpected(std::move(n.error().text));
    if (*n == 0) {
      content.resize(used);
      return content;
    }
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
                                                      std::string_view bytes) {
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
    if (old && made.error().access_denied()) return write_in_place(*old, bytes);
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

}  // namespace valdrune
