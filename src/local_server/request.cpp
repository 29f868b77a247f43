#include "local_server/request.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <glib.h>
#include <microhttpd.h>

#include "base/file_io.h"
#include "base/text.h"

namespace valdrune::local_server {
namespace {

namespace fs = std::filesystem;

struct TypeByExtension {
  std::string_view extension;
  std::string_view content_type;
};

constexpr std::array<TypeByExtension, 14> content_types{{
    {"js", "application/javascript"},
    {"mjs", "application/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"gif", "image/gif"},
    {"mp3", "audio/mpeg"},
    {"gltf", "model/gltf+json"},
    {"glb", "model/gltf-binary"},
    {"fbx", "application/octet-stream"},
}};
constexpr std::string_view octet_stream = "application/octet-stream";

// Each '%' and two hexadecimal digits become that byte; any other '%' stays, and so does '+'.
std::string percent_decode(std::string_view text) {
  // libmicrohttpd decodes C strings; a NUL byte in the text (not from the server, which sends C strings) is
  // kept between the pieces it separates.
  std::string decoded;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('\0', start), text.size());
    std::string piece(text.substr(start, end - start));
    piece.resize(MHD_http_unescape(piece.data()));
    decoded += piece;
    if (end < text.size()) decoded += '\0';
    start = end + 1;
  }
  return decoded;
}

// The system calls stop at a NUL byte, which a decoded target may hold; such a name names no file.
bool names_a_file(const fs::path& path) {
  return path.native().find(fs::path::value_type{0}) == fs::path::string_type::npos;
}

bool is_kind(const fs::path& path, FileKind kind) {
  if (!names_a_file(path)) return false;
  auto info = file_info(path);
  return info && info->kind == kind;
}

bool is_regular(const fs::path& path) { return is_kind(path, FileKind::regular); }

bool is_folder(const fs::path& path) { return is_kind(path, FileKind::folder); }

bool is_cased(gunichar c) { return g_unichar_isupper(c) || g_unichar_islower(c) || g_unichar_istitle(c); }

// The name as text, characters that are not UTF-8 replaced, lower-cased by the Unicode default rules: the
// same under every locale, where GLib's g_utf8_strdown follows the desktop's (under a Turkish one "ICON"
// would become "ıcon").
std::string folded_name(const std::string& name) {
  std::string valid = to_utf8_lossy(name);
  std::string folded;
  folded.reserve(valid.size());
  gunichar previous = 0;
  // A NUL byte (from %00) stays one, so such a name matches no entry.
  const char* end = valid.c_str() + valid.size();
  for (const char* p = valid.c_str(); p < end; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    gunichar lower = g_unichar_tolower(c);
    if (c == 0x130) {  // İ lower-cases to i with a combining dot above
      folded += "i\u0307";
    } else {
      if (c == 0x3A3 && is_cased(previous) && !is_cased(g_utf8_get_char(g_utf8_next_char(p))))
        lower = 0x3C2;  // Σ at the end of a word is ς
      char bytes[6];
      folded.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(lower, bytes)));
    }
    previous = c;
  }
  return folded;
}

// No response carries more than eight headers of ours: room for them up front spares regrowing the list.
Response new_response(unsigned status) {
  Response response;
  response.status = status;
  response.headers.reserve(8);
  return response;
}

// Up to this size a file goes out from memory, its bytes in the same write as the head; larger ones from the
// open file, where the head goes out on its own first. Memory per connection stays of the order of the
// server library's own buffer for it.
constexpr std::uint64_t small_file_size = 64 * 1024;

// The file's bytes up to the size it had when opened: a file that grew meanwhile goes out as long as it was,
// one that shrank as far as it goes.
std::optional<std::string> read_small_file(File& file, std::size_t size) {
  // One byte more than expected: a read that stops short of it has met the end, so no second read is needed.
  std::string bytes(size + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    auto n = file.read_some(bytes.data() + done, bytes.size() - done);
    if (!n) return std::nullopt;
    done += *n;
    if (*n == 0 || done >= size) break;
  }
  bytes.resize(std::min(done, size));
  return bytes;
}

Response serve_file(std::variant<std::string, FileBody> body, std::uint64_t size,
                    const fs::path& served_name) {
  Response response = new_response(200);
  response.headers.emplace_back("Content-Type", content_type_for(served_name.filename()));
  response.headers.emplace_back("Cache-Control", "public, max-age=3600");
  response.headers.emplace_back("Content-Length", std::to_string(size));
  response.body = std::move(body);
  return add_cors_headers(std::move(response));
}

enum class Lookup { not_a_file, served };

// Opening first and asking the open file spares a stat for every request; the open of a FIFO does not block,
// and it is never read since it is not a regular file. What lies outside the root, through a link, is
// missing.
Lookup try_serve(const fs::path& root, const fs::path& mapped, Response& response) {
  const fs::path path = root / mapped;
  if (!names_a_file(path)) return Lookup::not_a_file;
  auto file = File::open_for_reading_below(root, mapped);
  if (!file) {
    if (file.error().not_found() || !is_regular(path)) return Lookup::not_a_file;
    response = respond_error(500, "read error");
    return Lookup::served;
  }
  auto info = file->info();
  if (!info) {
    response = respond_error(500, "read error");
    return Lookup::served;
  }
  if (info->kind != FileKind::regular) return Lookup::not_a_file;
  if (info->size > small_file_size) {
    response = serve_file(FileBody{std::move(*file), info->size}, info->size, mapped);
  } else if (auto bytes = read_small_file(*file, static_cast<std::size_t>(info->size))) {
    std::uint64_t size = bytes->size();
    response = serve_file(std::move(*bytes), size, mapped);
  } else {
    response = respond_error(500, "read error");
  }
  return Lookup::served;
}

// Serves the regular file in the mapped path's folder whose name equals the wanted one without regard to
// case: the first in the order of the listing. An entry that cannot be read ends the search.
Lookup serve_ignoring_case(const fs::path& root, const fs::path& mapped, Response& response) {
  // "models/tree.glb/" still names tree.glb in models: trailing separators do not make an empty last segment.
  std::string text = mapped.native();
  while (!text.empty() && text.ends_with('/')) text.pop_back();
  const fs::path wanted_path(std::move(text));
  if (!wanted_path.has_filename()) return Lookup::not_a_file;
  const fs::path folder = wanted_path.parent_path();
  if (!is_folder(root / folder)) return Lookup::not_a_file;
  std::error_code ec;
  fs::directory_iterator it(root / folder, ec);
  if (ec) return Lookup::not_a_file;
  const std::string wanted = folded_name(wanted_path.filename().native());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Lookup::not_a_file;
    const fs::path name = it->path().filename();
    if (folded_name(name.native()) == wanted && try_serve(root, folder / name, response) == Lookup::served)
      return Lookup::served;
  }
  return Lookup::not_a_file;
}

}  // namespace

std::string map_request_target(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));
  std::string mapped = percent_decode(path);
  if (!is_valid_utf8(mapped)) mapped.assign(path);
  for (char& c : mapped) {
    if (c == '\\') c = '/';
  }
  return mapped;
}

std::string_view content_type_for(const fs::path& file_name) {
  const std::string& name = file_name.native();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return octet_stream;
  std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(extension)) return octet_stream;
  std::string lower = ascii_lower(extension);
  for (const auto& entry : content_types) {
    if (entry.extension == lower) return entry.content_type;
  }
  return octet_stream;
}

Response add_cors_headers(Response response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
  response.headers.emplace_back("Access-Control-Allow-Headers", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Content-Length, Content-Type");
  return response;
}

Response respond_error(unsigned status, std::string message) {
  Response response = new_response(status);
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = std::move(message);
  return add_cors_headers(std::move(response));
}

Response handle_request(std::string_view method, std::string_view target, const fs::path& root) {
  if (method == "OPTIONS") {
    Response response = new_response(204);
    response.headers.emplace_back("Access-Control-Max-Age", "86400");
    return add_cors_headers(std::move(response));
  }
  std::string mapped = map_request_target(target);
  if (mapped.find("..") != std::string::npos || mapped.starts_with('/') ||
      mapped.find(':') != std::string::npos) {
    return respond_error(403, "forbidden");
  }
  if (mapped.empty()) return respond_error(404, "not found: ");
  const fs::path relative = path_from_utf8(mapped);
  Response response;
  if (try_serve(root, relative, response) == Lookup::served ||
      serve_ignoring_case(root, relative, response) == Lookup::served)
    return response;
  return respond_error(404, "not found: " + mapped);
}

}  // namespace valdrune::local_server
