// Answering one request of the local asset server: the preflight, the mapping of the request target to a file
// below the root folder, the content type, caching and cross-origin headers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valdrune::local_server {

// The bytes of a response body, handed to the server library without a copy. Large bodies sit in transparent
// huge pages: reading a 64 MiB file into fresh small pages costs some ten times longer in page faults alone.
class Body {
 public:
  Body() = default;
  explicit Body(std::string_view text);
  // Room for at least `capacity` bytes, none of them in use yet.
  static Body with_capacity(std::size_t capacity);

  const char* data() const { return bytes_.get(); }
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void set_size(std::size_t size) { size_ = size; }
  std::string_view view() const { return {bytes_.get(), size_}; }
  bool operator==(std::string_view text) const { return view() == text; }

  // The memory passes to the caller, who frees it with std::free.
  char* release();

 private:
  struct Free {
    void operator()(char* bytes) const;
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct Response {
  unsigned status = 200;
  // In the order in which they go out; the server library puts its own (Date, framing) around them.
  std::vector<std::pair<std::string, std::string>> headers;
  Body body;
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
