// Strict reading of one JSON document as a stream of values: the parser hands each value to the reader of
// the array or object that holds it, as it meets it, so records are built without a document tree. Every
// value keeps its kind exactly as written (integers apart from numbers with a fraction or exponent) and
// where it began, so record readers can report faults with line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace valdrune::json {

enum class Kind { null, boolean, integer, unsigned_integer, floating, string, array, object };

using Status = std::expected<void, std::string>;

// One value as met: a scalar with its content, or the start of an array or object.
struct Value {
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // Kind::integer (negative numbers)
  std::uint64_t unsigned_integer = 0;  // Kind::unsigned_integer (0 and above)
  double floating = 0;                 // Kind::floating
  // Kind::floating: the number as written, with '.' as its decimal point; empty for a value the shell parsed.
  // Valid only during the call that receives it.
  std::string_view number_text;
  std::string_view string;  // Kind::string, decoded; valid only during the call that receives it
  std::size_t offset = 0;   // byte offset just past the value's first token; 0 when not parsed from text
};

// Deepest nesting of arrays and objects; the outermost counts as the first level.
inline constexpr int max_depth = 127;

// Where a fault was met, for messages: text and offset give " at line L column C" (nothing without text).
struct Source {
  std::string_view text;
  std::string at(std::size_t offset) const;
};

// Reads the contents of one array or object (or, for the document's reader, its single value). An error
// stops the parse and becomes its result.
class ContainerReader {
 public:
  virtual ~ContainerReader() = default;
  // An object's member key; its value follows.
  virtual Status key(std::string_view key) = 0;
  // The next value, not an array or object.
  virtual Status scalar(const Value& value) = 0;
  // An object's member whose value is not an array or object: the two calls above in one.
  virtual Status member(std::string_view key, const Value& value) {
    if (auto keyed = this->key(key); !keyed) return keyed;
    return scalar(value);
  }
  // The next value is an array or object: the reader of its contents, owned by this reader and valid until
  // child_closed.
  virtual std::expected<ContainerReader*, std::string> open(const Value& value) = 0;
  // The array or object that open began has ended.
  virtual Status child_closed() = 0;
  // This reader's own array or object has ended.
  virtual Status close() = 0;
};

// Takes every value and keeps nothing: the reader of values that nobody reads.
ContainerReader& skipping_reader();

// Parses one whole buffer, white space (space, tab, LF, CR) around exactly one value, which goes to
// `document` as its single value.
Status parse(std::string_view text, ContainerReader& document);

// The same through nlohmann's SAX parser: the same values, positions and results, at a tenth of the speed.
// It words the syntax faults that parse meets, and the tests hold parse to it.
Status parse_with_library(std::string_view text, ContainerReader& document);

// The same for a value that the shell has already parsed (command arguments), with the same depth limit.
Status read_dom(const nlohmann::json& dom, ContainerReader& document);

// "string", "integer `3`", "map", … as used in type mismatch messages.
std::string describe(const Value& value);

}  // namespace valdrune::json
