/*
 * Parses and prints semantic versions: major.minor.patch, then an optional "-pre" and "+build".
 * Parsing cuts off the build at the first '+' and then the pre-release at the first '-' of what
 * remains. The three numbers are read from what is left. to_string writes the parts back in the
 * same order.
 */
#include <charconv>

#include <fmt/format.h>

#include "shell/context.h"
#include "src/ascii.h"

namespace shell {
namespace {

bool numeric_part(std::string_view text, std::uint64_t& out) {
  // Empty text and leading zeros fail: "0" passes, "01" does not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars reports an overflow past 64 bits as an error, and the end check rejects trailing
  // text such as "1a".
  return ec == std::errc{} && end == text.data() + text.size();
}

// Dot-separated identifiers, each non-empty and made only of ASCII letters, digits and '-':
// "a..b", ".a" and "a." fail.
bool identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!(detail::is_ascii_alnum(c) || c == '-')) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
  auto fail = [&] { return std::unexpected(fmt::format("invalid semantic version `{}`", text)); };
  SemVer v;
  std::string_view rest = text;
  // '+' is taken first, so a hyphen inside the build, as in "1.0.0+a-b", stays in the build part.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    v.build = rest.substr(plus + 1);
    if (!identifiers(v.build)) return fail();
    rest = rest.substr(0, plus);
  }
  // This is the first hyphen, so "1.0.0-rc-1" has the pre-release "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    v.pre = rest.substr(dash + 1);
    if (!identifiers(v.pre)) return fail();
    rest = rest.substr(0, dash);
  }
  auto first = rest.find('.');
  auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (second == std::string_view::npos) return fail();
  if (!numeric_part(rest.substr(0, first), v.major) ||
      !numeric_part(rest.substr(first + 1, second - first - 1), v.minor) ||
      !numeric_part(rest.substr(second + 1), v.patch)) {
    return fail();
  }
  return v;
}

std::string SemVer::to_string() const {
  auto text = fmt::format("{}.{}.{}", major, minor, patch);
  if (!pre.empty()) text += "-" + pre;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace shell
