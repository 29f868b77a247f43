/*
 * Tests the file layer: whole-file reads and writes, the File handle, swapping in a whole file,
 * creation that follows no link, UTF-8 names, 64-bit sizes and times, error texts with system
 * numbers, byte locks and the cleanup of left temporaries. Each test works in its own TempFolder.
 * Platform differences come through os_codes, and the cross-process lock test is built only off
 * Windows because it uses fork and signals.
 */
#include <chrono>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "os_codes.h"
#include "temp_folder.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

namespace valdrune {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Names go through path_to_utf8, so the sets compare as UTF-8 text.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(path_to_utf8(entry.path().filename()));
  return names;
}

// Text-mode files would turn "\n" into "\r\n" and end at the Ctrl-Z byte.
const std::string binary_contents[] = {
    "a\nb\x1A"
    "cd"s,
    "\0"s, "x\0y\0"s, "\xFF\xFE\x00\r\n\x1A\xFF"s, ""s};

// Every blob goes to the same path in turn, so each write also replaces the previous, longer or
// shorter, content.
TEST(FileLayer, BytesRoundTripUnchangedThroughEveryWriter) {
  TempFolder folder;
  using Writer = std::expected<void, std::string> (*)(const fs::path&, std::string_view);
  // The captureless lambda wraps write_file_replacing so it converts to the same Writer pointer
  // type as write_file.
  Writer replacing = [](const fs::path& path, std::string_view bytes) {
    return write_file_replacing(path, bytes);
  };
  for (Writer write : {&write_file, replacing}) {
    for (const auto& bytes : binary_contents) {
      auto path = folder / "blob.bin";
      ASSERT_TRUE(write(path, bytes));
      EXPECT_EQ(read_file(path), bytes);
      // The size on disk must match too, so the empty blob must leave an empty file.
      EXPECT_EQ(file_info(path)->size, bytes.size());
    }
  }
}

TEST(FileLayer, AnOpenFileReadsAndWritesWholeBlocksAndKnowsItsSize) {
  TempFolder folder;
  std::string big(200'000, '\0');
  // 200,000 bytes of an i × 7 mod 256 pattern, read back in 49 blocks of 4096, the last one
  // partial.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 256);
  auto file = File::create(folder / "big.bin");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write_all(big));
  EXPECT_EQ(file->info()->size, big.size());
  EXPECT_EQ(file->info()->kind, FileKind::regular);
  ASSERT_TRUE(file->close());

  auto reader = File::open_for_reading(folder / "big.bin");
  ASSERT_TRUE(reader);
  std::string back;
  char block[4096];
  for (;;) {
    auto n = reader->read_some(block, sizeof block);
    ASSERT_TRUE(n);
    // read_some gives 0 at the end of the file.
    if (*n == 0) break;
    back.append(block, *n);
  }
  EXPECT_EQ(back, big);
}

// A file of megabytes is read whole, as one text.
TEST(FileLayer, ReadsAFileOfMegabytesWhole) {
  TempFolder folder;
  std::string bytes(5'000'000, '\0');
  // Modulo 251 makes the pattern repeat every 251 bytes, out of step with any power-of-two block
  // size.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 251);
  ASSERT_TRUE(write_file(folder / "big.bin", bytes));
  EXPECT_EQ(read_file(folder / "big.bin"), bytes);
}

TEST(FileLayer, ReplacingSwapsTheWholeFileInOneStep) {
  TempFolder folder;
  auto path = folder / "settings.json";
  ASSERT_TRUE(write_file(path, "old content"));
  // A reader that opened the old file keeps reading the old file: it was swapped, not rewritten.
  std::optional<File> reader;
  // Only where the system lets an open file be replaced is a reader kept open across the swap.
  if (os_codes::open_files_can_be_replaced) reader = *File::open_for_reading(path);
  ASSERT_TRUE(write_file_replacing(path, "new"));
  EXPECT_EQ(read_file(path), "new");
  if (reader) {
    char block[64];
    auto n = reader->read_some(block, sizeof block);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(block, *n), "old content");
    // The reader is closed before the folder is listed.
    reader.reset();
  }
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"settings.json"}) << "no temporary file is left";

  fs::path temp;
  // create_temporary puts the temporary in the target's folder and returns its path in temp.
  auto made = File::create_temporary(path, temp, std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(temp.parent_path(), path.parent_path());
  ASSERT_TRUE(made->write_all("moved"));
  ASSERT_TRUE(made->close());
  // replace_file moves the temporary over the target, so only settings.json remains.
  ASSERT_TRUE(replace_file(temp, path));
  EXPECT_EQ(read_file(path), "moved");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"settings.json"});
  ASSERT_TRUE(remove_file(path));
  EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(FileLayer, ANewFileTakesTheNameButFollowsNoLink) {
  TempFolder folder;
  auto path = folder / "a.partial";
  ASSERT_TRUE(write_file(path, "stale bytes"));
  // create_new takes over a name that already holds a file.
  auto made = File::create_new(path);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->write_all("new"));
  ASSERT_TRUE(made->close());
  EXPECT_EQ(read_file(path), "new");

  fs::create_directory(folder / "in the way");
  // A folder at the name is refused and left in place.
  EXPECT_FALSE(File::create_new(folder / "in the way"));
  EXPECT_TRUE(fs::is_directory(folder / "in the way"));

  ASSERT_TRUE(write_file(folder / "elsewhere", "keep"));
  for (const char* pointing_to : {"elsewhere", "missing"}) {
    std::error_code no_links;
    fs::create_symlink(folder / pointing_to, path, no_links);
    if (no_links) continue;  // a system without symbolic links for this user has nothing to follow
    // With a link at the name, pointing at an existing or a missing file, create_new puts a
    // regular file in place of the link, leaves the target unchanged and creates nothing at the
    // missing one.
    auto through = File::create_new(path);
    ASSERT_TRUE(through) << pointing_to;
    ASSERT_TRUE(through->write_all("mine"));
    ASSERT_TRUE(through->close());
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(read_file(path), "mine");
    EXPECT_EQ(read_file(folder / "elsewhere"), "keep");
    EXPECT_FALSE(fs::exists(folder / "missing"));
    // The file is removed so the next round can put its link there.
    ASSERT_TRUE(remove_file(path));
  }
}

TEST(FileLayer, NamesAreUtf8BothWays) {
  TempFolder folder;
  auto dir = folder.path() / path_from_utf8("Zo\u00eb");
  ASSERT_TRUE(create_folders(dir / path_from_utf8("Gr\u00fc\u00dfe")));
  auto path = dir / path_from_utf8("Gr\u00fc\u00dfe") / path_from_utf8("Gr\u00fc\u00dfe aus K\u00f6ln.json");
  ASSERT_TRUE(write_file_replacing(path, "{}"));
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"Zo\u00eb"});
  EXPECT_EQ(names_in(dir / path_from_utf8("Gr\u00fc\u00dfe")),
            std::set<std::string>{"Gr\u00fc\u00dfe aus K\u00f6ln.json"});
  // A path with a separator, CJK characters and a character beyond the Basic Multilingual Plane
  // round-trips unchanged.
  EXPECT_EQ(path_to_utf8(path_from_utf8("Zo\u00eb/\u6f22\u5b57 \U0001F600")),
            "Zo\u00eb/\u6f22\u5b57 \U0001F600");
#ifdef _WIN32
  // On Windows the native form is the wide-character string.
  EXPECT_EQ(path_from_utf8("Zo\u00eb").native(), L"Zo\u00eb");
#endif
}

TEST(FileLayer, SizesAndTimesTakeSixtyFourBits) {
  TempFolder folder;
  auto path = folder / "sparse.bin";
  // 5 × 2^30 + 3 = 5,368,709,123 bytes, beyond any 32-bit size.
  constexpr std::uint64_t five_gib_and_three = (std::uint64_t{5} << 30) + 3;
  {
    auto file = File::create(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->truncate(five_gib_and_three));  // sparse: no byte is written
    EXPECT_EQ(file->info()->size, five_gib_and_three);
  }
  EXPECT_EQ(file_info(path)->size, five_gib_and_three);

  // 2041 needs more than 31 bits, 1960 lies before the epoch; fractions are dropped.
  using namespace std::chrono;
  for (auto [seconds, fraction] :
       {std::pair{2240524800ll, 0ll}, std::pair{2240524800ll, 999ll}, std::pair{-315619200ll, 0ll}}) {
    fs::last_write_time(
        path, file_clock::from_sys(sys_seconds{std::chrono::seconds{seconds}} + milliseconds{fraction}));
    // 2,240,524,800 exceeds 2^31 − 1 = 2,147,483,647, the 999 ms case still gives the whole
    // seconds, and -315,619,200 checks a negative count.
    EXPECT_EQ(file_info(path)->modified_seconds, seconds);
  }
  ASSERT_TRUE(remove_file(path));
}

TEST(FileLayer, FailuresCarryTheSystemsTextAndNumber) {
  TempFolder folder;
  auto missing = read_file(folder / "missing.json");
  ASSERT_FALSE(missing);
  // The text is the system message followed by " (os error N)", compared whole with os_error_text.
  EXPECT_EQ(missing.error(), os_error_text(os_codes::not_found));
  EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();
  EXPECT_FALSE(missing.error().starts_with(" (os error")) << "the system's message comes first";
  EXPECT_TRUE(File::open_for_reading(folder / "missing.json").error().not_found());
  EXPECT_TRUE(File::open_for_writing(folder / "missing.json").error().not_found());
  EXPECT_TRUE(remove_file(folder / "missing.json").error().not_found());

  EXPECT_EQ(write_file(folder.path(), "x").error(), os_error_text(os_codes::is_a_folder));
  EXPECT_EQ(file_info(folder.path())->kind, FileKind::folder);
  ASSERT_TRUE(write_file(folder / "file", "x"));
  // A file on the way where a folder is needed gives file_in_the_way.
  EXPECT_EQ(create_folders(folder / "file" / "below").error(), os_error_text(os_codes::file_in_the_way));
}

TEST(FileLayer, ALockByteHasOneHolderAmongOpenFiles) {
  TempFolder folder;
  auto first = File::open_or_create(folder / "x.lock");
  auto second = File::open_or_create(folder / "x.lock");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->lock(0, true), true);
  // Passing false makes the call return false at once while another open file of this process
  // holds the byte.
  EXPECT_EQ(second->lock(0, false), false) << "another open file of the same process waits as well";
  EXPECT_EQ(second->lock(1, false), true) << "the next byte is a lock of its own";
  *first = File();
  EXPECT_EQ(second->lock(0, false), true) << "closing the file ends its lock";
  EXPECT_EQ(file_info(folder / "x.lock")->size, 0u) << "a lock writes nothing";
}

#ifndef _WIN32
// A holder in another process keeps the lock until that process ends, however it ends.
TEST(FileLayer, ALockEndsWithTheProcessThatHeldIt) {
  TempFolder folder;
  const auto path = folder / "x.lock";
  int to_parent[2], to_child[2];
  // Two pipes order the steps: the child tells the parent whether it holds the lock, then waits
  // for the parent's go byte before it dies.
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto file = File::open_or_create(path);
    // 'n' covers a failure to open as well as to lock, so the parent's check fails instead of
    // waiting.
    char held = file && file->lock(0, true).value_or(false) ? 'y' : 'n';
    (void)!::write(to_parent[1], &held, 1);
    // The child blocks here until the parent has tried the lock and sent its go byte.
    char go;
    (void)!::read(to_child[0], &go, 1);
    ::kill(::getpid(), SIGKILL);  // no unlock, no close: as a crash leaves it
  }
  char held = 0;
  ASSERT_EQ(::read(to_parent[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  auto mine = File::open_or_create(path);
  ASSERT_TRUE(mine);
  // While the child lives, the lock is refused.
  EXPECT_EQ(mine->lock(0, false), false);
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child ended by the signal, without unlocking or closing.
  EXPECT_TRUE(WIFSIGNALED(status));
  // The system released the dead child's lock, so it can be taken now.
  EXPECT_EQ(mine->lock(0, true), true);
  // The parent closes both ends of both pipes.
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
}
#endif

TEST(FileLayer, OnlyTheTemporariesOfTheFileAreRemoved) {
  TempFolder folder;
  ASSERT_TRUE(write_file(folder / "a.json", "{}"));
  // Kept are names that are not exactly "a.json." plus six letters or digits: five or seven
  // characters, a '-', another file's prefix, a short suffix, and a folder whose six-letter name
  // fits but which is not a file.
  const std::set<std::string> kept{"a.json",        "a.json.tmp",    "a.json.Ab3xY",   "a.json.Ab3xY9z",
                                   "a.json.Ab-xY9", "b.json.Ab3xY9", "xa.json.Ab3xY9", "a.json.Folder"};
  for (const auto& name : kept) {
    if (name == "a.json" || name == "a.json.Folder") continue;
    ASSERT_TRUE(write_file(folder / name, "x"));
  }
  fs::create_directory(folder / "a.json.Folder");
  // These three fit the pattern, digits only and lowercase only included, and are the only entries
  // removed.
  for (const char* dead : {"a.json.Ab3xY9", "a.json.000000", "a.json.zzzzzz"}) {
    ASSERT_TRUE(write_file(folder / dead, "{"));
  }
  remove_left_temporaries(folder / "a.json");
  EXPECT_EQ(names_in(folder.path()), kept);
}

}  // namespace
}  // namespace valdrune
