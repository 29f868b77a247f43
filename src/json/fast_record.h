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
  FastText(const char* begin, std::size_t size) : Scanner(begin, begin + size), begin_(begin), size_(size) {}

  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - begin_); }
  std::size_t size() const { return size_; }

  // A member's key, decoded, where nothing but white space and the colon stands between it and its value.
  bool key(simdjson::ondemand::field& field, std::string_view& key) {
    move_to(field.key().raw() - 1);
    return string(key, decoded_key_) && key_ends_at(position(), field);
  }

  // Whether the member's key is `name` as written, without an escape. The text has room after its end for
  // the comparison of a name shorter than that room.
  bool key_is(simdjson::ondemand::field& field, std::string_view name) {
    const char* key = field.key().raw();
    for (char c : name)  // names are a few letters: no call to memcmp
      if (*key++ != c) return false;
    return *key == '"' && key_ends_at(key + 1, field);
  }

 private:
  bool key_ends_at(const char* p, simdjson::ondemand::field& field) {
    const char* value = field.value().raw_json_token().data();
    while (p < value && is_white(*p)) ++p;
    if (p == value || *p != ':') return false;
    for (++p; p < value && is_white(*p); ++p) {
    }
    return p == value;
  }

 public:
  // A value that is not an array or object, where nothing but white space follows it before the next
  // structural character.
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
    return true;
  }

 private:
  const char* begin_;
  std::size_t size_;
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

template <class Record>
std::size_t field_named(const RecordSpec<Record>& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i)
    if (spec.fields[i].name == key) return i;
  return no_field;
}

// The members of one object, read into `into` (which holds the defaults).
template <class Record>
bool fast_fields(simdjson::ondemand::object object, const RecordSpec<Record>& spec, FastText& text,
                 Record& into) {
  std::uint64_t seen = 0;
  std::size_t last = no_field;
  for (auto member : object) {
    if (member.error() != simdjson::SUCCESS) return false;
    auto& field = member.value_unsafe();
    // Keys mostly come as written, in declaration order: the field after the last one is tried first.
    std::size_t i = last + 1;
    if (i >= spec.fields.size() || !text.key_is(field, spec.fields[i].name)) {
      std::string_view key;
      if (!text.key(field, key)) return false;
      i = field_named(spec, key);
    }
    if (i == no_field || ((seen >> i) & 1) != 0) return false;
    seen |= std::uint64_t{1} << i;
    last = i;
    const auto& f = spec.fields[i];
    if (f.fast_open != nullptr) {
      FastValue nested(field.value(), text);
      if (!f.fast_open(nested, into)) return false;
      continue;
    }
    Value v;
    if (!text.scalar(field.value(), v) || !f.read(v, Source{}, into)) return false;
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i)
    if (spec.fields[i].required && ((seen >> i) & 1) == 0) return false;
  return true;
}

template <class Record, auto Member, const auto& ItemSpec>
bool fast_list(FastValue& value, Record& into) {
  simdjson::ondemand::array array;
  if (value.value.get_array().get(array) != simdjson::SUCCESS) return false;
  auto& list = into.*Member;
  std::size_t first_offset = 0;
  for (auto element : array) {
    simdjson::ondemand::object object;
    if (element.error() != simdjson::SUCCESS) return false;
    auto& item = element.value_unsafe();
    std::size_t offset = value.text.offset(item.raw_json_token().data());
    if (item.get_object().get(object) != simdjson::SUCCESS) return false;
    if (list.empty()) first_offset = offset;
    make_room(list, first_offset, offset, value.text.size());
    if (!fast_fields(object, ItemSpec, value.text, list.emplace_back())) return false;
  }
  return true;
}

template <class Record, auto Member, const auto& ItemSpec>
bool fast_map(FastValue& value, Record& into) {
  simdjson::ondemand::object members;
  if (value.value.get_object().get(members) != simdjson::SUCCESS) return false;
  auto& map = into.*Member;
  using Item = typename std::remove_reference_t<decltype(map)>::mapped_type;
  std::size_t first_offset = 0;
  for (auto member : members) {
    simdjson::ondemand::object object;
    std::string_view key;
    if (member.error() != simdjson::SUCCESS) return false;
    auto& field = member.value_unsafe();
    std::size_t offset = value.text.offset(field.key().raw());
    if (!value.text.key(field, key) || field.value().get_object().get(object) != simdjson::SUCCESS) return false;
    if (map.empty()) first_offset = offset;
    make_room(map, first_offset, offset, value.text.size());
    // A key given twice keeps the later record.
    auto& item = map.insert_or_assign(std::string(key), Item{});
    if (!fast_fields(object, ItemSpec, value.text, item)) return false;
  }
  return true;
}

}  // namespace detail

// The whole text as the record, into `into` (which holds the defaults): true when read the fast way; false
// where parse_record must read it, with `into` then holding any part of a record.
template <class Record>
bool read_fast(const std::string& text, const RecordSpec<Record>& spec, Record& into) {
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
  if (!detail::fast_fields(object, spec, reading, into)) return false;
  return document.current_location().error() == simdjson::OUT_OF_BOUNDS;  // nothing after the record
}

// Reads one whole text as the record: the fast way when it can, else parse_record's.
template <class Record>
std::expected<Record, std::string> parse_record_fast(const std::string& text, const RecordSpec<Record>& spec,
                                                     Record defaults = {}) {
  Record record = defaults;
  if (read_fast(text, spec, record)) return record;
  return parse_record(text, spec, std::move(defaults));
}

}  // namespace valdrune::json

#else

namespace valdrune::json {

// Without simdjson (the portable core's build for Windows) parse_record reads every text.
template <class Record>
bool read_fast(const std::string&, const RecordSpec<Record>&, Record&) {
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

template <class Record>
std::expected<Record, std::string> parse_record_fast(const std::string& text, const RecordSpec<Record>& spec,
                                                     Record defaults = {}) {
  return parse_record(text, spec, std::move(defaults));
}

}  // namespace valdrune::json

#endif
