/*
 * Helpers around the streaming reader: a byte offset turned into a line and column for messages, a
 * reader that discards what it is given, a value already held as an nlohmann tree fed through the
 * same Dispatcher calls, and a value named for mismatch messages. The tree is walked depth first:
 * each array or object gets open, then its items, then close.
 */
#include "json/value.h"

#include <fmt/format.h>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/dispatch.h"

namespace valdrune::json {
namespace {

// It keeps no state, so one static instance serves every caller. Because open returns itself,
// nested arrays and objects are skipped in turn.
class SkippingReader final : public ContainerReader {
 public:
  Status key(std::string_view) override { return {}; }
  Status scalar(const Value&) override { return {}; }
  Status member(std::string_view, const Value&) override { return {}; }
  std::expected<ContainerReader*, std::string> open(const Value&) override { return this; }
  Status child_closed() override { return {}; }
  Status close() override { return {}; }
};

// Each scalar leaves through dispatcher.scalar at the end. Null and the types the text parser
// never yields go out as the default Kind::null value. Offsets stay 0 and containers open with an
// empty Source, so faults met here carry no line or column.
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
      // A non-negative number stored as signed still goes out as unsigned, so 5 reads the same
      // either way.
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
