// The user's folder for local application data, as the system names it.
#pragma once

#include <filesystem>

namespace valdrune {

// "." when the system cannot say.
std::filesystem::path local_app_data_dir();

}  // namespace valdrune
