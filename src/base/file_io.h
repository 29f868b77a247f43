// The one way the core touches files: binary mode, 64-bit sizes and times, whole writes, the system's error
// texts. A POSIX half (file_io_posix.cpp) and a Win32 half (file_io_win32.cpp) implement it; nothing else in
// the core calls the system's file functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/os_error.h"

namespace valdrune {

// Paths are made from UTF-8 text and shown as UTF-8 text only through these two. On Windows the text is
// turned into UTF-16 and back; a name that is not valid text shows its bad parts as U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

enum class FileKind { regular, folder, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;  // since the Unix epoch, rounded down
  std::uint32_t permissions = 0;  // the POSIX permission bits; 0 on Windows, where the folder's ACL applies
};

// An open file, closed when it goes. Reading and writing never translate bytes.
class File {
 public:
#ifdef _WIN32
  using Handle = void*;
#else
  using Handle = int;
#endif

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // For reading; others may read, write and delete it meanwhile. A FIFO does not block the open.
  static std::expected<File, OsError> open_for_reading(const std::filesystem::path& path);
  // For reading, the file `relative` names below `folder` (see resolve_below): only where it lies below the
  // folder with every symbolic link on the way followed. One that lies elsewhere fails as a missing file
  // does.
  static std::expected<File, OsError> open_for_reading_below(const std::filesystem::path& folder,
                                                             const std::filesystem::path& relative);
  // For writing, created when missing and emptied when present.
  static std::expected<File, OsError> create(const std::filesystem::path& path);
  // For writing a file made new: whatever non-folder is at the name (a file, or a link itself, never what it
  // points to) is removed, and the file is then created only if nothing is there, so no link is followed.
  static std::expected<File, OsError> create_new(const std::filesystem::path& path);
  // For writing an existing file, which keeps its content until written.
  static std::expected<File, OsError> open_for_writing(const std::filesystem::path& path);
  // For reading and writing, created when missing and kept as it is when present.
  static std::expected<File, OsError> open_or_create(const std::filesystem::path& path);
  // A new, empty file of a unique name in the folder of `beside`, for writing. With `permissions`, it has
  // those (POSIX); else the usual ones of a new file.
  static std::expected<File, OsError> create_temporary(const std::filesystem::path& beside,
                                                       std::filesystem::path& created,
                                                       std::optional<std::uint32_t> permissions);

  bool is_open() const;
  Handle handle() const { return handle_; }
  // The handle passes to the caller, who closes it; this File is closed afterwards.
  Handle release();

  // Up to `size` bytes; 0 at the end.
  std::expected<std::size_t, OsError> read_some(char* data, std::size_t size);
  // Every byte or an error; a file that takes no more bytes gives "failed to write whole buffer".
  std::expected<void, OsError> write_all(std::string_view bytes);
  std::expected<void, OsError> truncate(std::uint64_t size);
  // Makes room on the disk for the first `size` bytes, so that writing them cannot run out of space; the
  // content stays, and when there is no room the file is left as it was.
  std::expected<void, OsError> reserve(std::uint64_t size);
  // The exclusive lock of byte `slot` for this open file. While another open file holds it, in this process
  // or another, this waits, or with `wait` false gives false at once. The lock ends when the file is closed
  // or its process ends, however it ends.
  std::expected<bool, OsError> lock(std::uint64_t slot, bool wait);
  // Down to the disk.
  std::expected<void, OsError> flush();
  std::expected<FileInfo, OsError> info() const;
  // Closes now, reporting the error a delayed write may only show here.
  std::expected<void, OsError> close();

 private:
#ifdef _WIN32
  Handle handle_ = reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1));
#else
  Handle handle_ = -1;
#endif
  explicit File(Handle handle) : handle_(handle) {}
  friend std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path);
  friend std::filesystem::path resolve_links(const std::filesystem::path& path);
};

// What the path names, links followed.
std::expected<FileInfo, OsError> file_info(const std::filesystem::path& path);
// Moves `from` over `to` in one step (on Windows written through before it returns).
std::expected<void, OsError> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
std::expected<void, OsError> remove_file(const std::filesystem::path& path);
// The path a chain of symbolic links ends at; the path itself when it is no link.
std::filesystem::path resolve_links(const std::filesystem::path& path);

// Where `relative` leads below `folder`, every symbolic link followed, when that lies below where `folder`
// leads; nothing when it leads elsewhere or cannot be resolved. `relative` is a relative path without a ".."
// component.
std::optional<std::filesystem::path> resolve_below(const std::filesystem::path& folder,
                                                   const std::filesystem::path& relative);

// Creates the folder and every missing parent.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder);

// Spare capacity that read_file leaves after the content, for readers that read ahead past the end of
// their text (the fast JSON reader).
inline constexpr std::size_t read_ahead_room = 64;

// The whole file, with read_ahead_room spare; the system's "file too large" error for one of more than
// `limit` bytes, of which no more than the limit is ever read.
std::expected<std::string, std::string> read_file(
    const std::filesystem::path& path, std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Writes the file in place, creating or emptying it first; no temporary file, no flush to the disk.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file's content so that a crash or a full disk never leaves it half-written: the bytes go to a
// temporary file beside it, are flushed to disk and then moved over the old file in one step. A file the
// user may not write is never replaced (its error is the result); a symbolic link is written through to its
// target; the old file's permissions stay. Where only the file may be written, not its folder, it is
// rewritten in place, once there is room on the disk for the whole new content; with `padding`, see there.
struct Padding {
  // A content shorter than the old one is written padded with this byte, which the file's format reads as
  // nothing (white space for JSON), and cut to its own length only after, so that a process killed in between
  // leaves a file that still reads...
  char byte = ' ';
  // ...as long as the old file was no longer than this; a longer one would not have read either.
  std::uint64_t up_to = 0;
};
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path,
                                                      std::string_view bytes, Padding padding = {});

// Removes the temporary files that write_file_replacing left beside the file when it died mid-way. Only for a
// caller that knows no other write of that file is under way, whose temporary file it would take.
void remove_left_temporaries(const std::filesystem::path& path);

}  // namespace valdrune
