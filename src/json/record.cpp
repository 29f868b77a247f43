#include "json/record.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace valdrune::json {

std::string type_error(const Value& value, std::string_view expected, const Source& source) {
  return fmt::format("invalid type: {}, expected {}{}", describe(value), expected, source.at(value.offset));
}

std::expected<std::string, std::string> read_text(const Value& value, const Source& source) {
  if (value.kind != Kind::string) return std::unexpected(type_error(value, "a string", source));
  return std::string(value.string);
}

std::expected<std::optional<std::string>, std::string> read_optional_text(const Value& value,
                                                                          const Source& source) {
  if (value.kind == Kind::null) return std::optional<std::string>{};
  if (value.kind != Kind::string) return std::unexpected(type_error(value, "a string or null", source));
  return std::optional<std::string>{std::string(value.string)};
}

std::string range_error(const Value& value, std::string_view type_name, const Source& source) {
  return fmt::format("invalid value: {}, expected {}{}", describe(value), type_name, source.at(value.offset));
}

std::expected<float, std::string> read_f32(const Value& value, const Source& source) {
  switch (value.kind) {
    case Kind::floating: {
      // Straight from the decimal text: through a double first, some decimals round twice and read back as
      // the neighbour of the float that was written. A value the shell parsed has only its double left; that
      // double's shortest digits are the digits written for every number of up to 15 significant digits, and
      // so for every float the writer writes.
      std::array<char, 32> shortest;
      std::string_view text = value.number_text;
      if (text.empty()) {
        auto end = std::to_chars(shortest.data(), shortest.data() + shortest.size(), value.floating).ptr;
        text = std::string_view(shortest.data(), static_cast<std::size_t>(end - shortest.data()));
      }
      float f = 0;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), f);
      if (error == std::errc::result_out_of_range && std::fabs(value.floating) < 1)
        return std::signbit(value.floating) ? -0.0f : 0.0f;  // nearer to zero than to the smallest float
      // Beyond the largest float the text would read as infinity, which no record could write back.
      if (error != std::errc{} || end != text.data() + text.size())
        return std::unexpected(range_error(value, "f32", source));
      return f;
    }
    case Kind::integer:
      return static_cast<float>(value.integer);
    case Kind::unsigned_integer:
      return static_cast<float>(value.unsigned_integer);
    default:
      return std::unexpected(type_error(value, "f32", source));
  }
}

}  // namespace valdrune::json
