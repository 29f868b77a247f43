// The shell's own identity, as pages may ask for it and applications may name it.
#pragma once

#include <string_view>

namespace shell {

inline constexpr std::string_view shell_name = "Webshell";
inline constexpr std::string_view shell_version = "0.1.0";

}  // namespace shell
