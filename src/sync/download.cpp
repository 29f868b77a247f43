#include "sync/download.h"

#include <fmt/format.h>
#include <algorithm>
#include <memory>
#include <optional>

#include "file_io.h"
#include "sync/file_check.h"
#include "sync/hashing_writer.h"
#include "text.h"

namespace valdrune::sync {
namespace {

// The digest's part of the temporary name. The manifest's text never shapes a path: a digest that is not
// hexadecimal (which can never match) gets a word that no hexadecimal prefix can be.
std::string_view digest_tag(std::string_view sha256) {
  bool hex = !sha256.empty() && std::ranges::all_of(sha256, is_ascii_hex_digit);
  return hex ? sha256.substr(0, 12) : std::string_view("invalid");
}

std::string last_component(std::string_view manifest_path) {
  auto cut = manifest_path.find_last_of("/\\");
  auto name = cut == std::string_view::npos ? manifest_path : manifest_path.substr(cut + 1);
  return name.empty() ? std::string("file") : std::string(name);
}

std::expected<void, std::string> copy_bytes(const std::filesystem::path& from,
                                            const std::filesystem::path& to) {
  auto in = File::open_for_reading(from);
  if (!in) return std::unexpected(std::move(in.error().text));
  auto out = File::create(to);
  if (!out) return std::unexpected(std::move(out.error().text));
  auto buffer = std::make_unique<char[]>(download_block);
  for (;;) {
    auto n = in->read_some(buffer.get(), download_block);
    if (!n) return std::unexpected(std::move(n.error().text));
    if (*n == 0) break;
    if (auto written = out->write_all({buffer.get(), *n}); !written)
      return std::unexpected(std::move(written.error().text));
  }
  if (auto closed = out->close(); !closed) return std::unexpected(std::move(closed.error().text));
  return {};
}

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& target, const ManifestFile& file) {
  return target.parent_path() /
         path_from_utf8(fmt::format("{}.{}.partial", last_component(file.path), digest_tag(file.sha256)));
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
      return std::unexpected(fmt::format("{}: mkdir {}: {}", file.path, path_to_utf8(folder), made.error()));
  }

  auto partial = partial_path(*target, file);
  File out;
  // Writing and hashing run beside the transfer, on the writer's thread.
  std::optional<HashingWriter> writer;
  auto on_head = [&](const ResponseHead& head) -> std::expected<void, std::string> {
    if (head.status >= 400 && head.status <= 599)
      return std::unexpected(status_error_text(head.status, head.url, head.reason));
    auto created = File::create(partial);
    if (!created)
      return std::unexpected(fmt::format("create {}: {}", path_to_utf8(partial), created.error().text));
    out = std::move(*created);
    writer.emplace([&out](std::span<const char> block) -> std::expected<void, std::string> {
      if (auto written = out.write_all({block.data(), block.size()}); !written)
        return std::unexpected(std::move(written.error().text));
      return {};
    });
    return {};
  };
  auto on_data = [&](std::span<const char> data) { return writer->write(data); };
  auto got = client.get(url, on_head, on_data);
  // Every write is made before the file closes.
  auto written = writer ? writer->finish() : std::expected<std::string, std::string>();
  if (!got) return fail(got.error());  // the partial file stays; the next attempt truncates it
  if (!written) return fail(written.error());
  if (auto closed = out.close(); !closed) return fail(closed.error().text);

  const auto& digest = *written;
  if (!same_digest(digest, file.sha256)) {
    (void)remove_file(partial);
    return std::unexpected(
        fmt::format("Hash mismatch f\u00fcr {}: erwartet {}, got {}", file.path, file.sha256, digest));
  }
  if (auto moved = finalize_partial(partial, *target); !moved) return fail(moved.error());
  return *target;
}

std::expected<void, std::string> finalize_partial(const std::filesystem::path& partial,
                                                  const std::filesystem::path& target) {
  if (file_info(target)) {
    if (auto removed = remove_file(target); !removed)
      return std::unexpected(fmt::format("remove {}: {}", path_to_utf8(target), removed.error().text));
  }
  auto renamed = replace_file(partial, target);
  if (renamed) return {};
  auto copied = copy_bytes(partial, target);
  if (!copied)
    return std::unexpected(fmt::format("rename/copy {} \u2192 {}: {} / {}", path_to_utf8(partial),
                                       path_to_utf8(target), renamed.error().text, copied.error()));
  (void)remove_file(partial);
  return {};
}

}  // namespace valdrune::sync
