#include "json/value.h"

#include <fmt/format.h>
#include <algorithm>
#include <iterator>
#include <vector>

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

class SkippingReader final : public ContainerReader {
 public:
  Status key(std::string_view) override { return {}; }
  Status scalar(const Value&) override { return {}; }
  std::expected<ContainerReader*, std::string> open(const Value&) override { return this; }
  Status child_closed() override { return {}; }
  Status close() override { return {}; }
};

// Hands the values to the readers of the containers that hold them; the document's reader at the bottom.
class Dispatcher {
 public:
  explicit Dispatcher(ContainerReader& document) { stack_.push_back(&document); }

  Status scalar(const Value& value) {
    auto done = stack_.back()->scalar(value);
    if (done && stack_.size() == 1) root_done_ = true;
    return done;
  }
  Status key(std::string_view key) { return stack_.back()->key(key); }
  Status open(const Value& value, const Source& source) {
    if (static_cast<int>(stack_.size()) > max_depth)
      return std::unexpected("recursion limit exceeded" + source.at(value.offset));
    auto child = stack_.back()->open(value);
    if (!child) return std::unexpected(std::move(child.error()));
    stack_.push_back(*child);
    return {};
  }
  Status close() {
    if (auto done = stack_.back()->close(); !done) return done;
    stack_.pop_back();
    if (stack_.size() == 1) root_done_ = true;
    return stack_.back()->child_closed();
  }
  bool root_done() const { return root_done_; }

 private:
  std::vector<ContainerReader*> stack_;
  bool root_done_ = false;
};

class SaxHandler {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  SaxHandler(Source source, const std::size_t* read, ContainerReader& document)
      : source_(source), read_(read), dispatcher_(document) {}

  bool null() { return scalar(Value{}); }
  bool boolean(bool v) {
    Value value;
    value.kind = Kind::boolean;
    value.boolean = v;
    return scalar(value);
  }
  bool number_integer(number_integer_t v) {
    // Only "-0" comes here without being negative: it is the integer zero, as in a value the shell parsed.
    if (v == 0) return number_unsigned(0);
    Value value;
    value.kind = Kind::integer;
    value.integer = v;
    return number(value);
  }
  bool number_unsigned(number_unsigned_t v) {
    Value value;
    value.kind = Kind::unsigned_integer;
    value.unsigned_integer = v;
    return number(value);
  }
  bool number_float(number_float_t v, const string_t& text) {
    Value value;
    value.kind = Kind::floating;
    value.floating = v;
    // The library's lexer puts the C locale's decimal point into the token it hands over.
    number_text_.assign(text);
    for (char& c : number_text_)
      if (std::string_view("0123456789+-eE").find(c) == std::string_view::npos) c = '.';
    value.number_text = number_text_;
    return number(value);
  }
  bool string(string_t& v) {
    Value value;
    value.kind = Kind::string;
    value.string = v;
    return scalar(value);
  }
  bool binary(binary_t&) { return fail("unexpected binary value" + source_.at(*read_)); }
  bool start_object(std::size_t) { return open(Kind::object); }
  bool key(string_t& k) { return check(dispatcher_.key(k)); }
  bool end_object() { return check(dispatcher_.close()); }
  bool start_array(std::size_t) { return open(Kind::array); }
  bool end_array() { return check(dispatcher_.close()); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    return fail(syntax_message(position, ex));
  }

  Status result() const {
    if (!error_.empty()) return std::unexpected(error_);
    return {};
  }

 private:
  bool open(Kind kind) {
    Value value;
    value.kind = kind;
    value.offset = *read_;
    return check(dispatcher_.open(value, source_));
  }
  bool scalar(Value value) {
    value.offset = *read_;
    return check(dispatcher_.scalar(value));
  }
  // The lexer knows a number has ended only after reading the character behind it.
  bool number(Value value) {
    bool at_end = *read_ == source_.text.size() && !source_.text.empty() &&
                  std::string_view("0123456789.eE+-").find(source_.text.back()) != std::string_view::npos;
    value.offset = at_end ? *read_ : *read_ - 1;
    return check(dispatcher_.scalar(value));
  }
  bool check(Status status) {
    if (status) return true;
    return fail(std::move(status.error()));
  }
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  std::string syntax_message(std::size_t position, const nlohmann::detail::exception& ex) const {
    bool only_white = std::all_of(source_.text.begin(), source_.text.end(),
                                  [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (only_white) return "EOF while parsing a value" + source_.at(source_.text.size());
    if (dispatcher_.root_done()) return "trailing characters" + source_.at(position);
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

  Source source_;
  const std::size_t* read_;
  Dispatcher dispatcher_;
  std::string error_;
  std::string number_text_;
};

Status replay(const nlohmann::json& dom, Dispatcher& dispatcher) {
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
      value.string = dom.get_ref<const std::string&>();
      break;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: {
      bool is_object = dom.is_object();
      value.kind = is_object ? Kind::object : Kind::array;
      if (auto opened = dispatcher.open(value, Source{}); !opened) return opened;
      for (const auto& [k, v] : dom.items()) {
        if (is_object)
          if (auto keyed = dispatcher.key(k); !keyed) return keyed;
        if (auto done = replay(v, dispatcher); !done) return done;
      }
      return dispatcher.close();
    }
  }
  return dispatcher.scalar(value);
}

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

ContainerReader& skipping_reader() {
  static SkippingReader reader;
  return reader;
}

Status parse(std::string_view text, ContainerReader& document) {
  Source source{text};
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value" + source.at(1));
  std::size_t read = 0;
  SaxHandler handler(source, &read, document);
  CountingIterator first(text.data(), &read), last(text.data() + text.size(), &read);
  nlohmann::json::sax_parse(first, last, &handler, nlohmann::json::input_format_t::json, /*strict=*/true);
  if (auto done = handler.result(); !done) return done;
  // The library takes a NUL byte for the end of its input. A NUL cannot stand inside a well-formed value,
  // so in a document that parsed, the first one is where the library stopped reading.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return std::unexpected("trailing characters" + source.at(nul + 1));
  return {};
}

Status read_dom(const nlohmann::json& dom, ContainerReader& document) {
  Dispatcher dispatcher(document);
  return replay(dom, dispatcher);
}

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
