#include "local_server/request.h"

#include <sys/mman.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include <glib.h>
#include <microhttpd.h>

#include "file_io.h"
#include "text.h"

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

// The regular file in the parent folder whose name equals the wanted one without regard to case: the first in
// the order of the listing. An entry that cannot be read ends the search.
std::optional<fs::path> find_ignoring_case(const fs::path& joined_path) {
  // "models/tree.glb/" still names tree.glb in models: trailing separators do not make an empty last segment.
  std::string text = joined_path.native();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  const fs::path joined(std::move(text));
  if (!joined.has_parent_path() || !joined.has_filename()) return std::nullopt;
  fs::path parent = joined.parent_path();
  if (!is_folder(parent)) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(parent, ec);
  if (ec) return std::nullopt;
  const std::string wanted = folded_name(joined.filename().native());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::path& candidate = it->path();
    if (folded_name(candidate.filename().native()) == wanted && is_regular(candidate)) return candidate;
  }
  return std::nullopt;
}

// The whole file, read until its end (a file that grew since it was asked for its size is read to its new
// end).
std::optional<Body> read_whole_file(File& file, std::size_t expected_size) {
  // One byte more than expected: a read that stops short of it has met the end, so no second read is needed.
  Body body = Body::with_capacity(expected_size + 1);
  for (;;) {
    if (body.size() == body.capacity()) {
      Body larger = Body::with_capacity(body.capacity() * 2);
      std::memcpy(larger.data(), body.data(), body.size());
      larger.set_size(body.size());
      body = std::move(larger);
    }
    auto n = file.read_some(body.data() + body.size(), body.capacity() - body.size());
    if (!n) return std::nullopt;
    if (*n == 0) return body;
    bool short_read = body.size() + *n < body.capacity();
    body.set_size(body.size() + *n);
    // Short of the size the file gave, a read may just be short; past it, a short read is the end, which
    // spares the read that would return nothing.
    if (short_read && body.size() >= expected_size) return body;
  }
}

// No response carries more than eight headers of ours: room for them up front spares regrowing the list.
Response new_response(unsigned status) {
  Response response;
  response.status = status;
  response.headers.reserve(8);
  return response;
}

Response serve_bytes(Body bytes, const fs::path& served_name) {
  Response response = new_response(200);
  response.headers.emplace_back("Content-Type", content_type_for(served_name.filename()));
  response.headers.emplace_back("Cache-Control", "public, max-age=3600");
  response.headers.emplace_back("Content-Length", std::to_string(bytes.size()));
  response.body = std::move(bytes);
  return add_cors_headers(std::move(response));
}

enum class Lookup { not_a_file, served };

// Opening first and asking the open file spares a stat for every request; the open of a FIFO does not block,
// and it is never read since it is not a regular file.
Lookup try_serve(const fs::path& path, Response& response) {
  if (!names_a_file(path)) return Lookup::not_a_file;
  auto file = File::open_for_reading(path);
  if (!file) {
    if (!is_regular(path)) return Lookup::not_a_file;
    response = respond_error(500, "read error");
    return Lookup::served;
  }
  auto info = file->info();
  if (!info) {
    response = respond_error(500, "read error");
    return Lookup::served;
  }
  if (info->kind != FileKind::regular) return Lookup::not_a_file;
  std::optional<Body> bytes;
  try {
    bytes = read_whole_file(*file, static_cast<std::size_t>(info->size));
  } catch (const std::bad_alloc&) {  // a file larger than the memory left is a read error, not a crash
  }
  response = bytes ? serve_bytes(std::move(*bytes), path) : respond_error(500, "read error");
  return Lookup::served;
}

constexpr std::size_t huge_page_size = std::size_t{2} << 20;

}  // namespace

void Body::Free::operator()(char* bytes) const { std::free(bytes); }

Body::Body(std::string_view text) : Body(with_capacity(text.size())) {
  if (!text.empty()) std::memcpy(bytes_.get(), text.data(), text.size());
  size_ = text.size();
}

Body Body::with_capacity(std::size_t capacity) {
  Body body;
  void* bytes = nullptr;
  if (capacity >= huge_page_size) {
    std::size_t rounded = (capacity + huge_page_size - 1) / huge_page_size * huge_page_size;
    bytes = std::aligned_alloc(huge_page_size, rounded);
    if (bytes != nullptr) {
      ::madvise(bytes, rounded, MADV_HUGEPAGE);  // only a hint: small pages work as well
      capacity = rounded;
    }
  } else {
    bytes = std::malloc(capacity == 0 ? 1 : capacity);
  }
  if (bytes == nullptr) throw std::bad_alloc();
  body.bytes_.reset(static_cast<char*>(bytes));
  body.capacity_ = capacity;
  return body;
}

char* Body::release() {
  size_ = 0;
  capacity_ = 0;
  return bytes_.release();
}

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
  response.body = Body(message);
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
  fs::path joined = root / path_from_utf8(mapped);
  Response response;
  if (try_serve(joined, response) == Lookup::served) return response;
  if (auto found = find_ignoring_case(joined)) {
    if (try_serve(*found, response) == Lookup::served) return response;
  }
  return respond_error(404, "not found: " + mapped);
}

}  // namespace valdrune::local_server
