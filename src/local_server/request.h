// Answering one request of the local asset server: the preflight, the mapping of the request target to a file
// below the root folder, the content type, caching and cross-origin headers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/file_io.h"

namespace valdrune::local_server {

// A large file's body: the open file, which the server library sends from its first byte without a copy in
// memory, however many clients are still to take theirs.
struct FileBody {
  File file;
  std::uint64_t size = 0;
};

struct Response {
  unsigned status = 200;
  // In the order in which they go out; the server library puts its own (Date, framing) around them.
  std::vector<std::pair<std::string, std::string>> headers;
  // Bytes (texts, small files) or a large file.
  std::variant<std::string, FileBody> body;
};

// The whole answer to one request, from its method, its target exactly as sent (path and query) and the root
// folder. Never fails; the request body is never looked at.
Response handle_request(std::string_view method, std::string_view target, const std::filesystem::path& root);

// The text of the target that names a file below the root: query cut, leading '/' removed, percent-decoded
// (undecoded when that gives no UTF-8), '\' turned into '/'.
std::string map_request_target(std::string_view target);

// By the lower-cased extension of the served file's name; "application/octet-stream" for anything else.
std::string_view content_type_for(const std::filesystem::path& file_name);

Response respond_error(unsigned status, std::string message);
Response add_cors_headers(Response response);

}  // namespace valdrune::local_server
