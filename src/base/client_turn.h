// Two launchers on one data folder, or two commands in one launcher, take turns at the client files and at
// settings.json: two synchronisations at once would download into the same temporary files and move each
// other's away, and a save could take another's temporary file for one left by a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/file_io.h"

namespace valdrune {

enum class ClientWork : std::uint8_t { files, settings };

// Waits until nobody else, in this process or another, is at `work` in the client folder, and holds the turn
// until the returned file goes. A turn is a lock of one byte of launcher.lock in that folder, which the
// system ends with the process that held it: a launcher that crashed holds up nobody. Nothing when the lock
// file cannot be opened there: the work then goes on without a turn rather than not at all.
std::optional<File> wait_for_turn(const std::filesystem::path& client_folder, ClientWork work);

}  // namespace valdrune
