// The fast way to a record, for the long documents (the manifest, the hash index): simdjson's on-demand
// parser finds the text's structure (brackets, commas, colons and where each value begins) many bytes at a
// time, and the record is built straight from it. Every scalar and key is still read by the one-pass reader's
// own scanner, checked to end where simdjson's next structural character begins, so both accept the same
// values; simdjson checks the structure between them as it walks.
//
// It takes only the form that the launcher's writer and the game server write: objects with known keys, each
// once, every required one present, records nested as the record's fields say. For anything else (an unknown
// key, a record written as an array, any fault) it gives up, and parse_record reads the text from the start:
// the result, and every error message, is always parse_record's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/record.h"

#if VALDRUNE_SIMDJSON

#include <simdjson.h>

#include "base/file_io.h"
#include "json/scanner.h"

namespace valdrune::json {

static_assert(read_ahead_room >= simdjson::SIMDJSON_PADDING, "a file read whole is read in place");

// The text being read, with the scanner that reads its keys and scalars.
class FastText : public Scanner {
 public:
  FastText(const char* begin, std::size_t size) : Scanner(begin, begin + size), begin_(begin) {}

  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - begin_); }
  std::size_t size() const { return offset(end_); }

  // A member's key, decoded. Where it ends needs no check: for a key that the scanner takes, its closing
  // quotation mark is the one simdjson found, and simdjson checks that a colon alone follows.
  bool key(simdjson::ondemand::field& field, std::string_view& key) {
    move_to(field.key().raw() - 1);
    return string(key, decoded_key_);
  }

  // Whether the member's key is `name` as written, without an escape. Names hold no quotation mark, so the
  // comparison stops at the key's closing one at the latest.
  static bool key_is(simdjson::ondemand::field& field, std::string_view name) {
    const char* key = field.key().raw();
    for (char c : name)  // names are a few letters: no call to memcmp
      if (*key++ != c) return false;
    return *key == '"';
  }

  // A member's value that is not an array or object, where nothing but white space follows it before the
  // comma or the closing brace. simdjson skips the values that it did not read itself, and would skip a
  // string followed by a colon as a key, and what follows it up to a closing bracket.
  bool scalar(simdjson::ondemand::value& value, Value& v) {
    std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() == '{' || token.front() == '[') return false;
    move_to(token.data());
    if (!Scanner::scalar(v)) return false;
    const char* end = token.data() + token.size();
    const char* p = position();
    if (p > end) return false;
    for (; p != end; ++p)
      if (!is_white(*p)) return false;
    return end != end_ && (*end == ',' || *end == '}');
  }

 private:
  const char* begin_;
  std::string decoded_key_;
};

class FastValue {
 public:
  FastValue(simdjson::ondemand::value& value, FastText& text) : value(value), text(text) {}
  simdjson::ondemand::value& value;
  FastText& text;
};

namespace detail {

inline constexpr std::size_t no_field = static_cast<std::size_t>(-1);

// The record's fields are known when the reader is compiled: each field's name is compared and its reader
// called directly, with no call through the table.
template <class Record, const RecordSpec<Record>& Spec>
struct FastFields {
  static constexpr std::size_t count = Spec.fields.size();
  static_assert(count <= 64, "one bit per field");
  static constexpr std::uint64_t required = [] {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (Spec.fields[i].required) mask |= std::uint64_t{1} << i;
    return mask;
  }();

  // Field i, when the key is its name as written.
  static bool named(std::size_t i, simdjson::ondemand::field& field) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((i == I && FastText::key_is(field, Spec.fields[I].name)) || ...);
    }
    (std::make_index_sequence<count>{});
  }

  // The field of a decoded key; no_field for one the record does not have.
  static std::size_t find(std::string_view key) {
    for (std::size_t i = 0; i < count; ++i)
      if (Spec.fields[i].name == key) return i;
    return no_field;
  }

  template <std::size_t I>
  static bool read_one(simdjson::ondemand::field& field, FastText& text, Record& into) {
    constexpr const Field<Record>& f = Spec.fields[I];
    // Known when compiled, though no constant expression under the sanitizers.
    if (f.fast_open != nullptr) {
      FastValue nested(field.value(), text);
      return f.fast_open(nested, into);
    }
    Value v;
    return text.scalar(field.value(), v) && f.read(v, Source{}, into);
  }

  static bool read(std::size_t i, simdjson::ondemand::field& field, FastText& text, Record& into) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool read = false;
      (void)((i == I && (read = read_one<I>(field, text, into), true)) || ...);
      return read;
    }
    (std::make_index_sequence<count>{});
  }

  // The members of one object, read into `into` (which holds the defaults).
  static bool object(simdjson::ondemand::object object, FastText& text, Record& into) {
    std::uint64_t seen = 0;
    std::size_t last = no_field;
    for (auto member : object) {
      if (member.error() != simdjson::SUCCESS) return false;
      auto& field = member.value_unsafe();
      // Keys mostly come as written, in declaration order: the field after the last one is tried first.
      std::size_t i = last + 1;
      if (i >= count || !named(i, field)) {
        std::string_view key;
        if (!text.key(field, key)) return false;
        i = find(key);
      }
      if (i == no_field || ((seen >> i) & 1) != 0) return false;
      seen |= std::uint64_t{1} << i;
      last = i;
      if (!read(i, field, text, into)) return false;
    }
    return (seen & required) == required;
  }
};

template <class Record, auto Member, const auto& ItemSpec>
bool fast_list(FastValue& value, Record& into) {
  simdjson::ondemand::array array;
  if (value.value.get_array().get(array) != simdjson::SUCCESS) return false;
  auto& list = into.*Member;
  using Item = typename std::remove_reference_t<decltype(list)>::value_type;
  RoomAhead room;
  for (auto element : array) {
    simdjson::ondemand::object object;
    if (element.error() != simdjson::SUCCESS) return false;
    auto& item = element.value_unsafe();
    std::size_t offset = value.text.offset(item.raw_json_token().data());
    if (item.get_object().get(object) != simdjson::SUCCESS) return false;
    room.before(list, offset, value.text.size());
    if (!FastFields<Item, ItemSpec>::object(object, value.text, list.emplace_back())) return false;
  }
  return true;
}

template <class Record, auto Member, const auto& ItemSpec>
bool fast_map(FastValue& value, Record& into) {
  simdjson::ondemand::object members;
  if (value.value.get_object().get(members) != simdjson::SUCCESS) return false;
  auto& map = into.*Member;
  using Item = typename std::remove_reference_t<decltype(map)>::mapped_type;
  RoomAhead room;
  for (auto member : members) {
    simdjson::ondemand::object object;
    std::string_view key;
    if (member.error() != simdjson::SUCCESS) return false;
    auto& field = member.value_unsafe();
    std::size_t offset = value.text.offset(field.key().raw());
    if (!value.text.key(field, key) || field.value().get_object().get(object) != simdjson::SUCCESS)
      return false;
    room.before(map, offset, value.text.size());
    // A key given twice keeps the later record.
    auto& item = map.insert_or_assign(std::string(key), Item{});
    if (!FastFields<Item, ItemSpec>::object(object, value.text, item)) return false;
  }
  return true;
}

}  // namespace detail

// The whole text as the record, into `into` (which holds the defaults): true when read the fast way; false
// where parse_record must read it, with `into` then holding any part of a record.
template <const auto& Spec, class Record>
bool read_fast(const std::string& text, Record& into) {
  // simdjson reads ahead past the end of the text: a string read whole mostly has the room already.
  simdjson::padded_string copy;
  simdjson::padded_string_view padded(text.data(), text.size(), text.capacity());
  if (padded.padding() < simdjson::SIMDJSON_PADDING) {
    copy = simdjson::padded_string(text);
    padded = copy;
  }
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_object().get(object) != simdjson::SUCCESS)
    return false;
  FastText reading(padded.data(), padded.size());
  if (!detail::FastFields<Record, Spec>::object(object, reading, into)) return false;
  return document.current_location().error() == simdjson::OUT_OF_BOUNDS;  // nothing after the record
}

// Reads one whole text as the record of Spec: the fast way when it can, else parse_record's.
template <const auto& Spec, class Record = typename std::remove_cvref_t<decltype(Spec)>::Record>
std::expected<Record, std::string> parse_record_fast(const std::string& text, Record defaults = {}) {
  Record record = defaults;
  if (read_fast<Spec>(text, record)) return record;
  return parse_record(text, Spec, std::move(defaults));
}

}  // namespace valdrune::json

#else

namespace valdrune::json {

// Without simdjson (the portable core's build for Windows) parse_record reads every text.
template <const auto& Spec, class Record>
bool read_fast(const std::string&, Record&) {
  return false;
}

namespace detail {
template <class Record, auto Member, const auto& ItemSpec>
bool fast_list(FastValue&, Record&) {
  return false;
}
template <class Record, auto Member, const auto& ItemSpec>
bool fast_map(FastValue&, Record&) {
  return false;
}
}  // namespace detail

template <const auto& Spec, class Record = typename std::remove_cvref_t<decltype(Spec)>::Record>
std::expected<Record, std::string> parse_record_fast(const std::string& text, Record defaults = {}) {
  return parse_record(text, Spec, std::move(defaults));
}

}  // namespace valdrune::json

#endif
