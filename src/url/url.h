// Absolute URLs read as browsers read them (the WHATWG URL rules): libcurl's URL parser for what it does the
// same way (ports, IPv4 and IPv6 hosts, dot segments), the rest here (scheme-relative forms, backslashes,
// letter case of hosts, default ports, percent-encoding, URLs without an authority such as about:blank).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace valdrune::url {

struct Url {
  std::string scheme;  // lower case, without the ':'
  std::string href;    // the whole URL in its normal form
};

// An absolute URL (there is no base to resolve against), or a short description of why the text is none.
std::expected<Url, std::string> parse(std::string_view text);

}  // namespace valdrune::url
