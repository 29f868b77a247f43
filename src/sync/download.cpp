/*
 * Fetches one manifest file into the download root and puts it in place only after its SHA-256
 * matches. download_file checks that the target's folder stays inside the root and creates it,
 * then streams the body. The head callback creates a partial file beside the target, and the data
 * callback caps the length at the manifest size and hands each block to a HashingWriter, which
 * writes and hashes on its own thread. Once the transfer ends, the writer is finished before the
 * file closes, and any failure removes the partial file. finalize_partial then replaces the
 * target, by rename or else by copy.
 */
#include "sync/download.h"

#include <fmt/format.h>
#include <algorithm>
#include <iterator>
#include <memory>

#include "base/file_io.h"
#include "sync/file_check.h"
#include "sync/hashing_writer.h"

namespace valdrune::sync {
namespace {

// Copies the file in blocks of download_block bytes; on an error its text is returned and whatever
// part of the target was written is left where it is.
std::expected<void, std::string> copy_bytes(const std::filesystem::path& from,
                                            const std::filesystem::path& to) {
  auto in = File::open_for_reading(from);
  if (!in) return std::unexpected(std::move(in.error().text));
  auto out = File::create_new(to);
  if (!out) return std::unexpected(std::move(out.error().text));
  auto buffer = std::make_unique<char[]>(download_block);
  for (;;) {
    auto n = in->read_some(buffer.get(), download_block);
    if (!n) return std::unexpected(std::move(n.error().text));
    // A read of zero bytes marks the end of the source.
    if (*n == 0) break;
    if (auto written = out->write_all({buffer.get(), *n}); !written)
      return std::unexpected(std::move(written.error().text));
  }
  // The close is checked rather than left to the destructor, so an error on closing is reported as
  // a failed copy.
  if (auto closed = out->close(); !closed) return std::unexpected(std::move(closed.error().text));
  return {};
}

// Whether the folder lies in the download root once the links of both are followed (as far as the folder
// exists): a linked folder inside the root must not take a download outside it.
bool stays_inside(const std::filesystem::path& root, const std::filesystem::path& folder) {
  std::error_code failed;
  auto real_root = std::filesystem::weakly_canonical(root, failed);
  // If either path cannot be resolved, the folder counts as outside.
  if (failed) return false;
  auto real_folder = std::filesystem::weakly_canonical(folder, failed);
  if (failed) return false;
  // The folder is inside when every element of the root matches its start. A root ending in a
  // separator has a final empty element, which the second test accepts: root /data/ and folder
  // /data/x differ only at that empty element, whose next is the end, so the result is true.
  auto [in_root, in_folder] =
      std::mismatch(real_root.begin(), real_root.end(), real_folder.begin(), real_folder.end());
  return in_root == real_root.end() || (std::next(in_root) == real_root.end() && in_root->empty());
}

}  // namespace

std::filesystem::path partial_path(const std::filesystem::path& target, const ManifestFile& file) {
  return target.parent_path() / path_from_utf8(partial_file_name(file));
}

std::expected<std::filesystem::path, std::string> download_file(const HttpClient& client,
                                                                std::string_view manifest_url,
                                                                const std::filesystem::path& root,
                                                                const ManifestFile& file) {
  // Errors built through fail put the manifest path first.
  auto fail = [&](std::string_view text) { return std::unexpected(fmt::format("{}: {}", file.path, text)); };
  auto url = file_request_url(manifest_url, file.path);
  auto target = target_path(root, file.path);
  if (!target) return std::unexpected(target.error());
  auto folder = target->parent_path();
  if (!stays_inside(root, folder)) return std::unexpected(leaves_root_error(file.path));
  // An empty parent means a relative target with no folder part, so there is nothing to create.
  if (!folder.empty()) {
    if (auto made = create_folders(folder); !made)
      return std::unexpected(fmt::format("{}: mkdir {}: {}", file.path, path_to_utf8(folder), made.error()));
  }

  auto partial = partial_path(*target, file);
  File out;
  // Writing and hashing run beside the transfer, on the writer's thread. The writer is there before any
  // byte is; its file is created once the head is accepted.
  HashingWriter writer([&out](std::span<const char> block) -> std::expected<void, std::string> {
    if (auto written = out.write_all({block.data(), block.size()}); !written)
      return std::unexpected(std::move(written.error().text));
    return {};
  });
  bool created = false;
  std::uint64_t received = 0;
  // A 4xx or 5xx status ends the transfer before any file exists, so nothing needs removing; any
  // other status creates the partial file and sets created.
  auto on_head = [&](const ResponseHead& head) -> std::expected<void, std::string> {
    if (head.status >= 400 && head.status <= 599)
      return std::unexpected(status_error_text(head.status, head.url, head.reason));
    auto made = File::create_new(partial);
    if (!made) return std::unexpected(fmt::format("create {}: {}", path_to_utf8(partial), made.error().text));
    out = std::move(*made);
    created = true;
    return {};
  };
  auto on_data = [&](std::span<const char> data) -> std::expected<void, std::string> {
    // A body longer than the manifest's file can never be it: it is not written on without end.
    received += data.size();
    // With file.size 1000, blocks of 600 and 500 bring received to 1100 on the second block, and
    // that block is refused before it is written.
    if (received > file.size) return std::unexpected(std::string(body_error_text));
    return writer.write(data);
  };
  auto got = client.get(url, on_head, on_data);
  // Every write is made before the file closes.
  auto written = writer.finish();
  // If the head never arrived, no file was opened, so there is nothing to close and the close
  // counts as succeeded.
  auto closed = created ? out.close() : std::expected<void, OsError>();
  auto discard = [&](std::string_view text) {
    if (created) (void)remove_file(partial);
    return fail(text);
  };
  // The transfer's error is reported first, then the writer's, then the close's; each of them
  // removes the partial file.
  if (!got) return discard(got.error());
  if (!written) return discard(written.error());
  if (!closed) return discard(closed.error().text);

  const auto& digest = *written;
  // The writer's digest is compared with the manifest's; on a mismatch the partial file is removed
  // and any existing target stays as it was.
  if (!same_digest(digest, file.sha256)) {
    (void)remove_file(partial);
    return std::unexpected(
        fmt::format("Hash mismatch f\u00fcr {}: erwartet {}, got {}", file.path, file.sha256, digest));
  }
  // If the move fails, the partial file is kept on disk.
  if (auto moved = finalize_partial(partial, *target); !moved) return fail(moved.error());
  return *target;
}

std::expected<void, std::string> finalize_partial(const std::filesystem::path& partial,
                                                  const std::filesystem::path& target) {
  // An existing target is removed before the rename; if that removal fails, nothing is moved.
  if (file_info(target)) {
    if (auto removed = remove_file(target); !removed)
      return std::unexpected(fmt::format("remove {}: {}", path_to_utf8(target), removed.error().text));
  }
  auto renamed = replace_file(partial, target);
  if (renamed) return {};
  // When the rename fails, the bytes are copied instead and the partial file is then removed; if
  // the copy fails as well, both error texts are reported together.
  auto copied = copy_bytes(partial, target);
  if (!copied)
    return std::unexpected(fmt::format("rename/copy {} \u2192 {}: {} / {}", path_to_utf8(partial),
                                       path_to_utf8(target), renamed.error().text, copied.error()));
  (void)remove_file(partial);
  return {};
}

}  // namespace valdrune::sync
