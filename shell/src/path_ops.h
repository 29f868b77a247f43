// The path plug-in's portable operations (POSIX paths on this machine).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell::path_ops {

// Last component; without `ext` when given and the name ends with it.
std::string basename(std::string_view path, std::optional<std::string_view> ext);
std::string dirname(std::string_view path);
// The extension without its dot; empty when none.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);
std::string join(std::span<const std::string> paths);
// Lexically normal form: "." and ".." folded, duplicate separators removed; "." for an empty result.
std::string normalize(std::string_view path);
// join, made absolute against the current folder, then normalized.
std::string resolve(std::span<const std::string> paths);

}  // namespace shell::path_ops
