// The reader of JSON text: one pass over the bytes, each value handed to its reader as soon as it is
// complete, strings passed as views of the text unless they hold an escape. It hands over exactly what
// parse_with_library does, in the same order and with the same positions (the tests hold it to that), so a
// reader fails at the same value with the same message. A fault in the text itself is worded by that parser,
// which reads the text again: such faults are rare, and its messages are the ones the records have always
// given.
#include <array>
#include <string>

#include "json/dispatch.h"
#include "json/scanner.h"

namespace valdrune::json {
namespace {

class Parser : Scanner {
 public:
  Parser(std::string_view text, ContainerReader& document)
      : Scanner(text.data(), text.data() + text.size()),
        source_{text},
        begin_(text.data()),
        dispatcher_(document) {}

  // False when it stopped at a fault: a reader's (message()) or the text's (syntax_fault()).
  bool run() {
    if (!value()) return false;
    for (;;) {  // after a value: a separator, a closing bracket, or the end of the text
      skip_white();
      if (dispatcher_.depth() == 0) return p_ == end_ || syntax();
      if (p_ == end_) return syntax();
      char c = *p_++;
      bool object = in_object_[dispatcher_.depth()];
      if (c == ',') {
        if (!(object ? member() : value())) return false;
      } else if (c != (object ? '}' : ']')) {
        return syntax();
      } else if (!check(dispatcher_.close())) {
        return false;
      }
    }
  }

  bool syntax_fault() const { return syntax_; }
  std::string& message() { return message_; }

 private:
  bool syntax() {
    syntax_ = true;
    return false;
  }
  bool check(Status status) {
    if (status) return true;
    message_ = std::move(status.error());
    return false;
  }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  void skip_white() {
    while (p_ != end_ && is_white(*p_)) ++p_;
  }

  // One value; an array or object only as far as its first member's value.
  bool value() {
    skip_white();
    if (p_ == end_) return syntax();
    if (*p_ == '{' || *p_ == '[') return container();
    Value v;
    return scalar(v) && check(dispatcher_.scalar(v));
  }

  // From the opening bracket to its first value, or to its end when it is empty.
  bool container() {
    bool object = *p_++ == '{';
    Value v;
    v.kind = object ? Kind::object : Kind::array;
    v.offset = offset();
    if (!check(dispatcher_.open(v, source_))) return false;
    in_object_[dispatcher_.depth()] = object;
    skip_white();
    if (p_ != end_ && *p_ == (object ? '}' : ']')) {
      ++p_;
      return check(dispatcher_.close());
    }
    return object ? member() : value();
  }

  // A member: key, colon and value. A scalar value goes to the reader together with its key; otherwise, and
  // before a fault after the key, the key goes alone, as nlohmann's parser hands it over.
  bool member() {
    skip_white();
    if (p_ == end_ || *p_ != '"') return syntax();
    std::string_view key;
    if (!string(key, decoded_key_)) return syntax();
    skip_white();
    bool colon = p_ != end_ && *p_ == ':';
    if (colon) {
      ++p_;
      skip_white();
    }
    if (!colon || p_ == end_ || *p_ == '{' || *p_ == '[') {
      if (!check(dispatcher_.key(key))) return false;
      return colon ? value() : syntax();
    }
    Value v;
    if (!scalar(v)) return check(dispatcher_.key(key)) && syntax();
    return check(dispatcher_.member(key, v));
  }

  // A value that is not an array or object, up to its end; false at a fault in it.
  bool scalar(Value& v) {
    if (!Scanner::scalar(v)) return syntax();
    v.offset = offset();
    return true;
  }

  Source source_;
  const char* begin_;
  Dispatcher dispatcher_;
  std::array<bool, max_depth + 1> in_object_{};  // by depth
  std::string decoded_key_;                      // the last key that held an escape
  bool syntax_ = false;
  std::string message_;
};

}  // namespace

Status parse(std::string_view text, ContainerReader& document) {
  Parser parser(text, document);
  if (parser.run()) return {};
  if (!parser.syntax_fault()) return std::unexpected(std::move(parser.message()));
  if (auto worded = parse_with_library(text, skipping_reader()); !worded) return worded;
  // Only if the two parsers disagreed, which the tests rule out: still a refusal, never half a record.
  return std::unexpected("syntax error" + Source{text}.at(text.size()));
}

}  // namespace valdrune::json
