// Small text rules shared by the URL pattern and the page URL.
#pragma once

#include <string>
#include <string_view>

namespace shell::acl::detail {

std::string ascii_lower(std::string_view text);
// The scheme's default port as text, or empty when it has none.
std::string_view default_port(std::string_view scheme);

}  // namespace shell::acl::detail
