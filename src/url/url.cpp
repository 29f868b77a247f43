#include "url/url.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <glib.h>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <utility>

namespace url {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
// ASCII case, hex digits and UTF-8 the same under every locale: GLib's, as this library takes no helpers from
// the programs that use it.
char ascii_lower(char c) { return g_ascii_tolower(c); }
bool is_ascii_hex_digit(char c) { return g_ascii_isxdigit(c); }

// GLib stops at a NUL byte, which is valid UTF-8 (the host rules refuse it on their own).
bool is_valid_utf8(std::string_view text) {
  const gchar* end = nullptr;
  while (!g_utf8_validate_len(text.data(), text.size(), &end)) {
    if (*end != '\0') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The schemes with an authority, a host that is a domain or an address, and a path that always begins with
// '/'.
struct Special {
  std::string_view scheme;
  std::string_view default_port;
};
// (file URLs, special as well, keep their own form here: nothing of ours reads them.)
constexpr std::array<Special, 5> special_schemes{
    {{"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}}};

const Special* special(std::string_view scheme) {
  for (const auto& s : special_schemes)
    if (s.scheme == scheme) return &s;
  return nullptr;
}

// The percent-encode sets of the URL rules; each encodes every byte outside printable ASCII, and a few more.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool encoded_in(EncodeSet set, unsigned char c) {
  if (c < 0x20 || c > 0x7E) return true;
  auto in = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return in(" \"<>`");
    case EncodeSet::query:
      return in(" \"#<>");
    case EncodeSet::special_query:
      return in(" \"#<>'");
    case EncodeSet::path:
      return in(" \"#<>?`{}");
    case EncodeSet::userinfo:
      return in(" \"#<>?`{}/:;=@[\\]^|");
  }
  return false;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (encoded_in(set, c))
      out += fmt::format("%{:02X}", c);
    else
      out += ch;
  }
}

// The path, the query after '?' and the fragment after '#', each encoded with the set it wants.
void append_path_query_fragment(std::string& out, std::string_view rest, EncodeSet path_set,
                                EncodeSet query_set) {
  std::size_t fragment_at = std::min(rest.find('#'), rest.size());
  std::size_t query_at = std::min(rest.substr(0, fragment_at).find('?'), fragment_at);
  append_encoded(out, rest.substr(0, query_at), path_set);
  if (query_at < fragment_at) {
    out += '?';
    append_encoded(out, rest.substr(query_at + 1, fragment_at - query_at - 1), query_set);
  }
  if (fragment_at < rest.size()) {
    out += '#';
    append_encoded(out, rest.substr(fragment_at + 1), EncodeSet::fragment);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// Each '%' and two hexadecimal digits become that byte; any other '%' stays.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The forbidden domain code points: C0 controls, space, DEL and "#%/:<>?@[\\]^|". All are ASCII, so the bytes
// of UTF-8 text can be looked at one by one.
bool has_forbidden_domain_code_point(std::string_view domain) {
  for (char ch : domain) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos)
      return true;
  }
  return false;
}

// A domain as the URL rules write it: percent-decoded, valid UTF-8, lower case, beyond ASCII in its ASCII
// (punycode) form, and free of the code points no host may hold. Checked before GLib's IDNA conversion sees
// the text, which reads C strings of valid UTF-8 only.
std::expected<std::string, std::string> domain_to_ascii(std::string_view host) {
  std::string domain = percent_decode(host);
  if (!is_valid_utf8(domain)) return std::unexpected("invalid domain: not UTF-8");
  if (has_forbidden_domain_code_point(domain)) return std::unexpected("forbidden host code point");
  domain = ascii_lower(domain);
  if (!g_str_is_ascii(domain.c_str())) {
    std::unique_ptr<gchar, decltype(&g_free)> ascii(g_hostname_to_ascii(domain.c_str()), g_free);
    if (ascii == nullptr) return std::unexpected("invalid domain");
    domain = ascii_lower(std::string_view(ascii.get()));
    // The conversion maps some characters to ASCII ones (a full-width '%' to '%').
    if (has_forbidden_domain_code_point(domain)) return std::unexpected("forbidden host code point");
  }
  if (domain.empty()) return std::unexpected("empty host");
  return domain;
}

// An IPv6 address in brackets holds hexadecimal digits, ':' and the '.' of an embedded IPv4 address only: no
// zone id ("%25eth0"), which libcurl would take. libcurl checks the rest of its form.
bool is_ipv6_literal(std::string_view host) {
  if (host.size() < 2 || !host.starts_with('[') || !host.ends_with(']')) return false;
  for (char c : host.substr(1, host.size() - 2))
    if (!is_ascii_hex_digit(c) && c != ':' && c != '.') return false;
  return true;
}

// The host's last label is a number: then the host must be an IPv4 address.
bool ends_in_number(std::string_view host) {
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string_view last = host.substr(host.rfind('.') + 1);
  if (last.empty()) return false;
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  if (!(last.starts_with("0x") || last.starts_with("0X"))) return false;
  for (char c : last.substr(2))
    if (!is_ascii_hex_digit(c)) return false;
  return true;
}

// Four decimal numbers of at most 255 without leading zeros: how libcurl writes every IPv4 address it reads.
bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  for (std::size_t start = 0; start <= host.size(); ++parts) {
    std::size_t end = std::min(host.find('.', start), host.size());
    std::string_view part = host.substr(start, end - start);
    int value = 256;
    std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
        part.find_first_not_of("0123456789") != std::string_view::npos || value > 255)
      return false;
    start = end + 1;
  }
  return parts == 4;
}

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> get_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

// scheme "://" authority path-query-fragment, with the parts libcurl reads as WHATWG does left to it.
std::expected<Url, std::string> parse_special(const Special& scheme, std::string_view rest) {
  // '\' is '/' before the query, and any number of slashes may stand between the scheme and the authority.
  std::string text(rest);
  for (std::size_t i = 0; i < text.size() && text[i] != '?' && text[i] != '#'; ++i)
    if (text[i] == '\\') text[i] = '/';
  std::string_view view(text);
  while (view.starts_with('/')) view.remove_prefix(1);
  std::size_t authority_end = std::min(view.find_first_of("/?#"), view.size());
  std::string_view authority = view.substr(0, authority_end);
  std::string_view tail = view.substr(authority_end);

  std::string url = fmt::format("{}://", scheme.scheme);
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    std::size_t colon = std::min(userinfo.find(':'), userinfo.size());
    append_encoded(url, userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon < userinfo.size()) {
      url += ':';
      append_encoded(url, userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
    url += '@';
    authority.remove_prefix(at + 1);
  }
  // The host ends at the first ':' outside brackets; the port after it is digits only (libcurl checks its
  // range), which also keeps a NUL byte from cutting the text that libcurl reads.
  std::size_t host_end = authority.starts_with('[') ? authority.find(']') : authority.find(':');
  if (authority.starts_with('[') && host_end != std::string_view::npos) ++host_end;
  host_end = std::min(host_end, authority.size());
  std::string_view host = authority.substr(0, host_end);
  std::string_view port = authority.substr(host_end);
  if (!port.empty() && (!port.starts_with(':') || port.find_first_not_of("0123456789", 1) != port.npos))
    return std::unexpected("invalid port");
  if (host.empty()) return std::unexpected("empty host");
  if (host.starts_with('[')) {
    if (!is_ipv6_literal(host)) return std::unexpected("invalid IPv6 address");
    url += host;
  } else {
    auto domain = domain_to_ascii(host);
    if (!domain) return std::unexpected(std::move(domain.error()));
    url += *domain;
  }
  url += port;
  append_path_query_fragment(url, tail, EncodeSet::path, EncodeSet::special_query);

  CurlUrl u(curl_url(), curl_url_cleanup);
  if (u == nullptr) throw std::bad_alloc();
  if (CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK)
    return std::unexpected(curl_url_strerror(rc));
  // libcurl writes every IPv4 address it reads as a dotted quad; a domain that ends in a number is none.
  if (auto domain = get_part(u.get(), CURLUPART_HOST);
      domain && !domain->starts_with('[') && ends_in_number(*domain) && !is_dotted_quad(*domain))
    return std::unexpected("invalid IPv4 address");
  if (auto port = get_part(u.get(), CURLUPART_PORT); port && *port == scheme.default_port)
    curl_url_set(u.get(), CURLUPART_PORT, nullptr, 0);
  auto href = get_part(u.get(), CURLUPART_URL);
  auto written_host = get_part(u.get(), CURLUPART_HOST);
  auto path = get_part(u.get(), CURLUPART_PATH);
  if (!href || !written_host || !path) return std::unexpected("URL cannot be written back");
  return Url{std::string(scheme.scheme), std::move(*written_host),
             get_part(u.get(), CURLUPART_PORT).value_or(""), std::move(*path), std::move(*href)};
}

// scheme ":" and a path with an optional query and fragment, such as about:blank or mailto:a@b.
std::string parse_opaque(std::string_view scheme, std::string_view rest) {
  std::string url = fmt::format("{}:", scheme);
  bool has_path = rest.starts_with('/');
  append_path_query_fragment(url, rest, has_path ? EncodeSet::path : EncodeSet::c0_control, EncodeSet::query);
  return url;
}

}  // namespace

std::expected<Url, std::string> parse(std::string_view text) {
  // Leading and trailing C0 controls and spaces are dropped, tabs and line breaks anywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string cleaned;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;

  std::size_t colon = cleaned.find(':');
  bool has_scheme = colon != std::string::npos && colon > 0 && is_ascii_alpha(cleaned[0]);
  for (std::size_t i = 1; has_scheme && i < colon; ++i) {
    char c = cleaned[i];
    has_scheme = is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
  }
  if (!has_scheme) return std::unexpected("relative URL without a base");
  Url url;
  url.scheme = ascii_lower(std::string_view(cleaned).substr(0, colon));
  std::string_view rest = std::string_view(cleaned).substr(colon + 1);
  if (const Special* s = special(url.scheme)) return parse_special(*s, rest);
  url.href = parse_opaque(url.scheme, rest);
  return url;
}

std::string_view default_port(std::string_view scheme) {
  const Special* s = special(scheme);
  return s == nullptr ? std::string_view() : s->default_port;
}

}  // namespace url
