// A strict JSON document tree: every value keeps its kind exactly as written (integers apart from numbers
// with a fraction or exponent), objects keep their members in order and with duplicate keys, and every
// value remembers where it began, so record readers can report faults with line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace valdrune::json {

enum class Kind { null, boolean, integer, unsigned_integer, floating, string, array, object };

struct Member;

struct Value {
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // Kind::integer (negative numbers)
  std::uint64_t unsigned_integer = 0;  // Kind::unsigned_integer (0 and above)
  double floating = 0;                 // Kind::floating
  std::string string;                  // Kind::string
  std::vector<Value> items;            // Kind::array
  std::vector<Member> members;         // Kind::object, in document order
  std::size_t offset = 0;  // byte offset just past the value's first token; 0 when not parsed from text
};

// A struct rather than std::pair: a pair may not hold Value while Value is still incomplete.
struct Member {
  std::string key;
  Value value;
};

// Deepest nesting of arrays and objects; the outermost counts as the first level.
inline constexpr int max_depth = 127;

// Where a fault was met, for messages: text and offset give " at line L column C" (nothing without text).
struct Source {
  std::string_view text;
  std::string at(std::size_t offset) const;
};

// Parses one whole buffer: white space (space, tab, LF, CR) around exactly one value.
std::expected<Value, std::string> parse(std::string_view text);

// The same tree from a value that the shell has already parsed (command arguments), with the same depth
// limit.
std::expected<Value, std::string> from_dom(const nlohmann::json& dom);

// "string", "integer `3`", "map", … as used in type mismatch messages.
std::string describe(const Value& value);

}  // namespace valdrune::json
