#include "base/client_turn.h"

namespace valdrune {

std::optional<File> wait_for_turn(const std::filesystem::path& client_folder, ClientWork work) {
  (void)create_folders(client_folder);  // without it there is no lock file, and the work meets the failure
  auto file = File::open_or_create(client_folder / "launcher.lock");
  if (!file) return std::nullopt;
  auto held = file->lock(static_cast<std::uint64_t>(work), true);
  if (!held || !*held) return std::nullopt;
  return std::move(*file);
}

}  // namespace valdrune
