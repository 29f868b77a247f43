// The launcher's own name and version, for every place that identifies the program (the local asset server's
// "Server" header among them). Keep the version in step with project() in the top CMakeLists.txt.
#pragma once

#include <string_view>

namespace valdrune {

inline constexpr std::string_view product_name = "Valdrune";
inline constexpr std::string_view product_version = "0.1.1";

}  // namespace valdrune
