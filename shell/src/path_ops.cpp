/*
 * Lexical path helpers over std::filesystem::path, where "." and ".." are folded without asking
 * the disk. resolve is the only one that asks the system anything, and only for the current
 * folder.
 */
#include "src/path_ops.h"

#include <filesystem>

namespace shell::path_ops {
namespace fs = std::filesystem;

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
  std::string name = fs::path(path).lexically_normal().filename().string();
  // A trailing separator leaves the filename empty, as in "a/b/", so the name comes from the
  // parent path's last component, "b".
  if (name.empty()) name = fs::path(path).lexically_normal().parent_path().filename().string();
  // The name must be strictly longer than `ext`, so basename("x.js", ".js") gives "x" but
  // basename(".js", ".js") stays ".js".
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext)) {
    name.resize(name.size() - ext->size());
  }
  return name;
}

std::string dirname(std::string_view path) {
  auto p = fs::path(path);
  if (p.has_filename()) return p.parent_path().string();
  // For "a/b/" there is no filename and parent_path is "a/b", so the result is "a".
  return p.parent_path().parent_path().string();
}

std::string extname(std::string_view path) {
  auto ext = fs::path(path).extension().string();
  // extension() keeps the dot and only the last one counts: "a.tar.gz" gives ".gz", returned as
  // "gz".
  return ext.empty() ? ext : ext.substr(1);
}

bool is_absolute(std::string_view path) { return fs::path(path).is_absolute(); }

std::string join(std::span<const std::string> paths) {
  fs::path out;
  for (const auto& p : paths) out /= p;
  return normalize(out.string());
}

std::string normalize(std::string_view path) {
  auto normal = fs::path(path).lexically_normal().string();
  // The root "/" keeps its separator; "a/b/" becomes "a/b".
  if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal.empty() ? "." : normal;
}

std::string resolve(std::span<const std::string> paths) {
  std::error_code ec;
  // When the current folder cannot be read, `out` starts empty and the result is only the
  // normalized join; an absolute element replaces everything before it.
  fs::path out = fs::current_path(ec);
  for (const auto& p : paths) out /= p;
  return normalize(out.string());
}

}  // namespace shell::path_ops
