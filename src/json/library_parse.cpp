// nlohmann's SAX parser behind the readers: the reference that the fast parser (parse) is held to, and the
// wording of the syntax faults that it meets.
#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "json/dispatch.h"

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

}  // namespace

Status parse_with_library(std::string_view text, ContainerReader& document) {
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

}  // namespace valdrune::json
