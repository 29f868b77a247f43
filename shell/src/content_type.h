#pragma once

#include <string_view>

namespace shell {

// The content type of an embedded file by its extension (case-insensitive); "application/octet-stream" for
// an unknown one.
std::string_view content_type_for(std::string_view path);

}  // namespace shell
