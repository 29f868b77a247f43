// Absolute URLs read as browsers read them (the WHATWG URL rules): libcurl's URL parser for what it does the
// same way (ports, IPv4 and IPv6 hosts, dot segments), the rest here (scheme-relative forms, backslashes,
// letter case of hosts, default ports, percent-encoding, URLs without an authority such as about:blank).
// A library of its own, below both the shell and the launcher.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace url {

struct Url {
  std::string scheme;  // lower case, without the ':'
  // The parts of a URL whose scheme has an authority (http, https, ws, wss, ftp), empty for any other scheme:
  // the host (a domain in lower case and in ASCII, an IPv4 address in four decimal numbers, an IPv6 address
  // in brackets), the port (empty when it is the scheme's default) and the path, each in its normal form.
  std::string host;
  std::string port;
  std::string path;
  std::string href;  // the whole URL in its normal form
};

// An absolute URL (there is no base to resolve against), or a short description of why the text is none.
std::expected<Url, std::string> parse(std::string_view text);

// The default port of a scheme with an authority ("443" for "https"); empty for any other scheme.
std::string_view default_port(std::string_view scheme);

}  // namespace url
