#include "sync/manifest_paths.h"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "base/file_io.h"
#include "base/text.h"

namespace valdrune::sync {
namespace {

// Windows opens the device for these names whatever extension follows, and ignores spaces before the dot.
bool is_device_name(std::string_view component) {
  static constexpr std::array<std::string_view, 22> devices{
      "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
      "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (auto device : devices)
    if (equal_ignoring_ascii_case(base, device)) return true;
  return false;
}

// Whether one component, between separators, keeps the path inside the download folder and names on Windows
// the file it names elsewhere.
bool component_allowed(std::string_view component) {
  if (component.empty() || component == ".") return true;
  if (component == "..") return false;
  if (component.find(':') != std::string_view::npos) return false;
  if (component.back() == '.' || component.back() == ' ') return false;
  return !is_device_name(component);
}

bool is_refused(std::string_view manifest_path) {
  // Rooted, and \\server, \\?\ device paths; a NUL byte would cut the name the system sees.
  if (manifest_path.starts_with('/') || manifest_path.starts_with('\\') ||
      manifest_path.find('\0') != std::string_view::npos)
    return true;
  for (std::string_view rest = manifest_path;;) {
    auto separator = rest.find_first_of("/\\");
    if (!component_allowed(rest.substr(0, separator))) return true;
    if (separator == std::string_view::npos) return false;
    rest.remove_prefix(separator + 1);
  }
}

// Whether the path is its own key: no '\', no "." or empty components.
bool is_own_key(std::string_view path) {
  return !path.empty() && path != "." && path.find('\\') == std::string_view::npos &&
         !path.starts_with('/') && !path.ends_with('/') && !path.starts_with("./") && !path.ends_with("/.") &&
         path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos;
}

// The digest's part of a temporary name.
std::string_view digest_tag(std::string_view sha256) {
  bool hex = !sha256.empty() && std::ranges::all_of(sha256, is_ascii_hex_digit);
  return hex ? sha256.substr(0, 12) : std::string_view("invalid");
}

// The key of the file the entry's download is first written to.
std::string partial_key(const ManifestFile& file) {
  auto cut = file.path.find_last_of("/\\");
  std::string key =
      cut == std::string::npos ? std::string() : path_key(std::string_view(file.path).substr(0, cut));
  if (!key.empty()) key += '/';
  return key + partial_file_name(file);
}

}  // namespace

std::string leaves_root_error(std::string_view manifest_path) {
  return fmt::format("{}: path leaves the download folder", manifest_path);
}

std::string partial_file_name(const ManifestFile& file) {
  std::string_view path = file.path;
  auto cut = path.find_last_of("/\\");
  auto name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return fmt::format("{}.{}.partial", name.empty() ? std::string_view("file") : name,
                     digest_tag(file.sha256));
}

std::expected<std::filesystem::path, std::string> target_path(const std::filesystem::path& root,
                                                              std::string_view manifest_path) {
  if (is_refused(manifest_path)) return std::unexpected(leaves_root_error(manifest_path));
  std::string joined(manifest_path);
  std::replace(joined.begin(), joined.end(), '\\', '/');
  return (root / path_from_utf8(joined)).make_preferred();
}

std::string path_key(std::string_view manifest_path) {
  std::string key;
  std::size_t start = 0;
  while (start <= manifest_path.size()) {
    std::size_t end = manifest_path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = manifest_path.size();
    std::string_view component = manifest_path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      if (!key.empty()) key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key;
}

std::expected<std::vector<std::size_t>, std::string> manifest_targets(
    const std::filesystem::path& root, const std::vector<ManifestFile>& files) {
  std::vector<std::size_t> first(files.size());
  // Keys view the manifest's own paths where they are their own key, else the texts made here.
  std::unordered_map<std::string_view, std::size_t> by_key;
  std::unordered_set<std::string_view> partials;  // of the entries that are downloaded
  by_key.reserve(files.size());
  partials.reserve(files.size());
  std::deque<std::string> made_keys;
  auto disagrees = [](const ManifestFile& file) {
    return std::unexpected(
        fmt::format("{}: named twice in the manifest with different size or digest", file.path));
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& file = files[i];
    if (is_refused(file.path)) return std::unexpected(target_path(root, file.path).error());
    std::string_view key = file.path;
    if (!is_own_key(key)) key = made_keys.emplace_back(path_key(file.path));
    if (partials.contains(key)) return disagrees(file);
    auto [it, inserted] = by_key.try_emplace(key, i);
    first[i] = it->second;
    const auto& earlier = files[it->second];
    if (!inserted && (earlier.size != file.size || !equal_ignoring_ascii_case(earlier.sha256, file.sha256)))
      return disagrees(file);
    if (!inserted) continue;  // the first entry of the file is the one downloaded
    std::string_view partial = made_keys.emplace_back(partial_key(file));
    if (by_key.contains(partial)) return disagrees(file);
    partials.insert(partial);
  }
  return first;
}

bool same_digest(std::string_view a, std::string_view b) {
  if (a.empty()) return false;
  for (char c : a)
    if (!is_ascii_hex_digit(c)) return false;
  return equal_ignoring_ascii_case(a, b);
}

}  // namespace valdrune::sync
