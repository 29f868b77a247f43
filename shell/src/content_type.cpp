/*
 * Maps a file's last extension, lowercased, to a MIME type by linear search through a fixed table
 * of 22 entries.
 */
#include "src/content_type.h"

#include <array>
#include <string>
#include <utility>

#include "src/ascii.h"

namespace shell {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"wasm", "application/wasm"}, {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},      {"png", "image/png"},         {"gif", "image/gif"},
      {"webp", "image/webp"},      {"svg", "image/svg+xml"},     {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},       {"woff2", "font/woff2"},      {"ttf", "font/ttf"},
      {"otf", "font/otf"},         {"txt", "text/plain"},        {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
  }};
  // Only the last path segment counts, so a dot in a directory name is ignored: "a.d/file" has no
  // extension.
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // For "app.min.JS" the extension is "JS", lowered to "js", which gives text/javascript. A
  // trailing dot gives an empty extension and the fallback.
  std::string ext = detail::ascii_lower(name.substr(dot + 1));
  for (const auto& [e, type] : types) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

}  // namespace shell
