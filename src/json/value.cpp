#include "json/value.h"

#include <fmt/format.h>
#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

namespace valdrune::json {
namespace {

// Input iterator that tells the SAX handler how far the lexer has read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, std::size_t* read) : p_(p), read_(read) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    ++*read_;
    return *this;
  }
  CountingIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }
  bool operator==(const CountingIterator& other) const { return p_ == other.p_; }

 private:
  const char* p_;
  std::size_t* read_;
};

class TreeBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  TreeBuilder(Source source, const std::size_t* read) : source_(source), read_(read) {}

  bool null() { return add(Value{}); }
  bool boolean(bool v) {
    Value value;
    value.kind = Kind::boolean;
    value.boolean = v;
    return add(std::move(value));
  }
  bool number_integer(number_integer_t v) {
    Value value;
    value.kind = Kind::integer;
    value.integer = v;
    return add_number(std::move(value));
  }
  bool number_unsigned(number_unsigned_t v) {
    Value value;
    value.kind = Kind::unsigned_integer;
    value.unsigned_integer = v;
    return add_number(std::move(value));
  }
  bool number_float(number_float_t v, const string_t&) {
    Value value;
    value.kind = Kind::floating;
    value.floating = v;
    return add_number(std::move(value));
  }
  bool string(string_t& v) {
    Value value;
    value.kind = Kind::string;
    value.string = std::move(v);
    return add(std::move(value));
  }
  bool binary(binary_t&) { return fail("unexpected binary value"); }
  bool start_object(std::size_t) { return open(Kind::object); }
  bool key(string_t& k) {
    pending_keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = syntax_message(position, ex);
    return false;
  }

  std::expected<Value, std::string> result() {
    if (!error_.empty()) return std::unexpected(error_);
    return std::move(root_);
  }

 private:
  bool open(Kind kind) {
    if (static_cast<int>(stack_.size()) >= max_depth) return fail("recursion limit exceeded");
    Value value;
    value.kind = kind;
    value.offset = *read_;
    stack_.push_back(std::move(value));
    return true;
  }
  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    return attach(std::move(done));
  }
  bool add(Value value) {
    value.offset = *read_;
    return attach(std::move(value));
  }
  // The lexer knows a number has ended only after reading the character behind it.
  bool add_number(Value value) {
    bool at_end = *read_ == source_.text.size() && !source_.text.empty() &&
                  std::string_view("0123456789.eE+-").find(source_.text.back()) != std::string_view::npos;
    value.offset = at_end ? *read_ : *read_ - 1;
    return attach(std::move(value));
  }
  bool attach(Value value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Value& parent = stack_.back();
    if (parent.kind == Kind::array) {
      parent.items.push_back(std::move(value));
    } else {
      parent.members.push_back({std::move(pending_keys_.back()), std::move(value)});
      pending_keys_.pop_back();
    }
    return true;
  }
  bool fail(std::string_view what) {
    error_ = std::string(what) + source_.at(*read_);
    return false;
  }
  std::string syntax_message(std::size_t position, const nlohmann::detail::exception& ex) const {
    bool only_white = std::all_of(source_.text.begin(), source_.text.end(),
                                  [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (only_white) return "EOF while parsing a value" + source_.at(source_.text.size());
    if (root_seen()) return "trailing characters" + source_.at(position);
    if (ex.id == 406) return "number out of range" + source_.at(position);
    // Keep only the library's description of the fault: its exception tag, its own position wording and its
    // echo of the bytes last read go; our " at line L column C" follows.
    std::string what = ex.what();
    if (auto tag_end = what.find("] "); what.starts_with("[json.exception.") && tag_end != std::string::npos)
      what.erase(0, tag_end + 2);
    if (auto colon = what.find(": "); what.starts_with("parse error") && colon != std::string::npos)
      what.erase(0, colon + 2);
    if (auto echo = what.find("; last read: "); echo != std::string::npos) what.erase(echo);
    return what + source_.at(position);
  }
  bool root_seen() const { return stack_.empty() && root_.offset != 0; }

  Source source_;
  const std::size_t* read_;
  std::vector<Value> stack_;
  std::vector<std::string> pending_keys_;
  Value root_;
  std::string error_;
};

}  // namespace

std::string Source::at(std::size_t offset) const {
  if (text.empty() && offset == 0) return {};
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return fmt::format(" at line {} column {}", line, column);
}

std::expected<Value, std::string> parse(std::string_view text) {
  Source source{text};
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value" + source.at(1));
  std::size_t read = 0;
  TreeBuilder builder(source, &read);
  CountingIterator first(text.data(), &read), last(text.data() + text.size(), &read);
  nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, /*strict=*/true);
  auto tree = builder.result();
  // The library takes a NUL byte for the end of its input. A NUL cannot stand inside a well-formed value,
  // so in a document that parsed, the first one is where the library stopped reading.
  if (auto nul = text.find('\0'); tree && nul != std::string_view::npos)
    return std::unexpected("trailing characters" + source.at(nul + 1));
  return tree;
}

namespace {

std::expected<Value, std::string> convert(const nlohmann::json& dom, int depth) {
  Value value;
  switch (dom.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:  // never produced by the JSON text parser
      break;
    case nlohmann::json::value_t::boolean:
      value.kind = Kind::boolean;
      value.boolean = dom.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      if (auto n = dom.get<std::int64_t>(); n < 0) {
        value.kind = Kind::integer;
        value.integer = n;
      } else {
        value.kind = Kind::unsigned_integer;
        value.unsigned_integer = static_cast<std::uint64_t>(n);
      }
      break;
    case nlohmann::json::value_t::number_unsigned:
      value.kind = Kind::unsigned_integer;
      value.unsigned_integer = dom.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      value.kind = Kind::floating;
      value.floating = dom.get<double>();
      break;
    case nlohmann::json::value_t::string:
      value.kind = Kind::string;
      value.string = dom.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: {
      if (depth >= max_depth) return std::unexpected("recursion limit exceeded");
      bool is_object = dom.is_object();
      value.kind = is_object ? Kind::object : Kind::array;
      for (const auto& [k, v] : dom.items()) {
        auto child = convert(v, depth + 1);
        if (!child) return child;
        if (is_object) {
          value.members.push_back({k, std::move(*child)});
        } else {
          value.items.push_back(std::move(*child));
        }
      }
      break;
    }
  }
  return value;
}

}  // namespace

std::expected<Value, std::string> from_dom(const nlohmann::json& dom) { return convert(dom, 0); }

std::string describe(const Value& value) {
  switch (value.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return fmt::format("boolean `{}`", value.boolean);
    case Kind::integer:
      return fmt::format("integer `{}`", value.integer);
    case Kind::unsigned_integer:
      return fmt::format("integer `{}`", value.unsigned_integer);
    case Kind::floating:
      return fmt::format("floating point `{}`", value.floating);
    case Kind::string:
      return fmt::format("string \"{}\"", value.string);
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
  }
  return "value";
}

}  // namespace valdrune::json
