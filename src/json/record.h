// Typed, strict reading of JSON records, built straight from the parser's values.
//
// A record is a JSON object (keys exact, unknown keys skipped, a known key twice is an error, absent keys
// take their defaults or, for required fields, fail naming the first one absent) or, positionally, an array
// of its fields in declaration order (missing trailing fields take their defaults; more elements is an
// error). A reader gives a whole record or an error, never half a record.
#pragma once

#include <fmt/format.h>
#include <algorithm>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory_advice.h"
#include "json/value.h"

namespace valdrune::json {

std::string type_error(const Value& value, std::string_view expected, const Source& source);
// "invalid value: …, expected {type_name} at …", for a number out of the field's range.
std::string range_error(const Value& value, std::string_view type_name, const Source& source);

std::expected<std::string, std::string> read_text(const Value& value, const Source& source);
std::expected<std::optional<std::string>, std::string> read_optional_text(const Value& value,
                                                                          const Source& source);
std::expected<float, std::string> read_f32(const Value& value, const Source& source);

// The readers of the fields that every entry of a long list has, here so that they inline into it.
inline std::expected<bool, std::string> read_bool(const Value& value, const Source& source) {
  if (value.kind != Kind::boolean) return std::unexpected(type_error(value, "a boolean", source));
  return value.boolean;
}

inline std::expected<std::uint64_t, std::string> read_unsigned(const Value& value, std::uint64_t max,
                                                               std::string_view type_name,
                                                               const Source& source) {
  if (value.kind == Kind::unsigned_integer && value.unsigned_integer <= max) return value.unsigned_integer;
  if (value.kind == Kind::unsigned_integer || value.kind == Kind::integer)
    return std::unexpected(range_error(value, type_name, source));
  return std::unexpected(type_error(value, type_name, source));
}

inline std::expected<std::int64_t, std::string> read_i64(const Value& value, const Source& source) {
  if (value.kind == Kind::integer) return value.integer;
  if (value.kind == Kind::unsigned_integer) {
    if (value.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(value.unsigned_integer);
    return std::unexpected(range_error(value, "i64", source));
  }
  return std::unexpected(type_error(value, "i64", source));
}

template <class T>
std::expected<T, std::string> read_uint(const Value& value, std::string_view type_name,
                                        const Source& source) {
  auto n = read_unsigned(value, std::numeric_limits<T>::max(), type_name, source);
  if (!n) return std::unexpected(n.error());
  return static_cast<T>(*n);
}

// A JSON string read straight into a text member: the way of the long lists' text fields.
template <class Record, auto Member>
Status read_text_into(const Value& value, const Source& source, Record& into) {
  if (value.kind != Kind::string) return std::unexpected(type_error(value, "a string", source));
  (into.*Member).assign(value.string);
  return {};
}

using NestedReader = std::expected<std::unique_ptr<ContainerReader>, std::string>;

// A value as the fast reader meets it (json/fast_record.h).
class FastValue;

template <class Record>
struct Field {
  std::string_view name;
  // Reads a value that is not an array or object into the record; for any other value, the type error.
  Status (*read)(const Value& value, const Source& source, Record& into);
  bool required = false;
  // Only for a field that holds records: the reader of the array or object that its value opens.
  NestedReader (*open)(const Value& value, const Source& source, Record& into) = nullptr;
  // The same for the fast reader: reads the records of the array or object into the record, false for
  // anything that reader leaves to the one-pass reader.
  bool (*fast_open)(FastValue& value, Record& into) = nullptr;
};

template <class Of>
struct RecordSpec {
  using Record = Of;
  std::string_view description;           // "struct ClientSettings"
  std::span<const Field<Record>> fields;  // at most 64
};

// Reads one record, into the record that begin() was given, from the contents of the object or array that
// began it.
template <class Record>
class RecordReader final : public ContainerReader {
 public:
  RecordReader(const RecordSpec<Record>& spec, Source source) : spec_(spec), source_(source) {}

  // `into` holds the defaults, and stays in place until this record's array or object has closed.
  void begin(const Value& opened, Record& into) {
    record_ = &into;
    object_ = opened.kind == Kind::object;
    offset_ = opened.offset;
    seen_ = 0;
    field_ = none;
    count_ = 0;
  }

  Status key(std::string_view key) override {
    // Keys mostly come in declaration order: the field after the last one found is tried first.
    const auto& fields = spec_.fields;
    std::size_t next = field_ + 1;  // 0 after none
    if (next < fields.size() && fields[next].name == key) {
      field_ = next;
      return {};
    }
    field_ = none;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == key) {
        field_ = i;
        break;
      }
    return {};
  }
  Status member(std::string_view key, const Value& value) override {
    (void)RecordReader::key(key);
    return RecordReader::scalar(value);
  }
  Status scalar(const Value& value) override {
    std::size_t i = next_field();
    if (i == none) return {};
    if (seen(i)) return duplicate(i, value);
    seen_ |= std::uint64_t{1} << i;
    return spec_.fields[i].read(value, source_, *record_);
  }
  std::expected<ContainerReader*, std::string> open(const Value& value) override {
    std::size_t i = next_field();
    if (i == none) return &skipping_reader();
    if (seen(i)) return duplicate(i, value);
    seen_ |= std::uint64_t{1} << i;
    const auto& field = spec_.fields[i];
    if (field.open == nullptr) {
      if (auto read = field.read(value, source_, *record_); !read) return std::unexpected(read.error());
      return &skipping_reader();
    }
    auto nested = field.open(value, source_, *record_);
    if (!nested) return std::unexpected(std::move(nested.error()));
    nested_ = std::move(*nested);
    return nested_.get();
  }
  Status child_closed() override {
    nested_.reset();
    return {};
  }
  Status close() override {
    const auto& fields = spec_.fields;
    if (object_) {
      for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].required && !seen(i))
          return std::unexpected(fmt::format("missing field `{}`{}", fields[i].name, source_.at(offset_)));
      return {};
    }
    bool short_of_required = false;
    for (std::size_t i = count_; i < fields.size(); ++i) short_of_required |= fields[i].required;
    if (count_ > fields.size() || short_of_required)
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements{}", count_,
                                         spec_.description, fields.size(), source_.at(offset_)));
    return {};
  }

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  // The field that the next value belongs to; none for a value that is skipped (an unknown key, or an
  // element beyond the last field, which close() reports with the array's length).
  std::size_t next_field() {
    std::size_t i = object_ ? field_ : count_++;
    return i < spec_.fields.size() ? i : none;
  }
  bool seen(std::size_t i) const { return (seen_ >> i) & 1; }
  std::unexpected<std::string> duplicate(std::size_t i, const Value& value) const {
    return std::unexpected(
        fmt::format("duplicate field `{}`{}", spec_.fields[i].name, source_.at(value.offset)));
  }

  const RecordSpec<Record>& spec_;
  Source source_;
  Record* record_ = nullptr;
  bool object_ = true;
  std::size_t offset_ = 0;
  std::uint64_t seen_ = 0;  // one bit per field
  std::size_t field_ = none;
  std::size_t count_ = 0;
  std::unique_ptr<ContainerReader> nested_;
};

// Room in a long list (a vector, or a TextMap whose keys come in order) ahead of its records: when the list
// is full before a record that begins at `offset` of a text of `text_size` bytes, room for as many more
// records as the rest of the text holds at the length of those so far, and an eighth more. A long list is
// then moved once or not at all, not at every doubling.
class RoomAhead {
 public:
  template <class List>
  void before(List& list, std::size_t offset, std::size_t text_size) {
    if (list.empty()) {
      first_offset_ = offset;
    } else if (list.size() == list.capacity() && offset < text_size) {
      std::size_t per_record = std::max<std::size_t>((offset - first_offset_) / list.size(), 1);
      std::size_t more = (text_size - offset) / per_record + 1;
      list.reserve(list.size() + more + more / 8);
      if constexpr (requires { list.data(); })
        advise_huge_pages(list.data(), list.capacity() * sizeof(*list.data()));
    }
  }

 private:
  std::size_t first_offset_ = 0;  // where the list's first record began
};

// What an array and an object of records share: every element or member value is one record, read in the
// place where it is kept.
template <class Item>
class RecordsReader : public ContainerReader {
 public:
  RecordsReader(const RecordSpec<Item>& spec, Source source)
      : item_(spec, source), spec_(spec), source_(source) {}
  Status scalar(const Value& value) override {
    return std::unexpected(type_error(value, spec_.description, source_));
  }
  std::expected<ContainerReader*, std::string> open(const Value& value) override {
    item_.begin(value, place(value));
    return &item_;
  }
  Status child_closed() override { return {}; }
  Status close() override { return {}; }

 protected:
  // A new record with the defaults, where the record that `opened` begins is to be kept.
  virtual Item& place(const Value& opened) = 0;
  const Source& source() const { return source_; }

 private:
  RecordReader<Item> item_;
  const RecordSpec<Item>& spec_;
  Source source_;
};

// A JSON array of records, appended in the order of the array.
template <class Item>
class ListReader final : public RecordsReader<Item> {
 public:
  ListReader(std::vector<Item>& into, const RecordSpec<Item>& spec, Source source)
      : RecordsReader<Item>(spec, source), into_(into) {}
  Status key(std::string_view) override { return {}; }

 private:
  Item& place(const Value& opened) override {
    room_.before(into_, opened.offset, this->source().text.size());
    return into_.emplace_back();
  }

  std::vector<Item>& into_;
  RoomAhead room_;
};

// A JSON object read as a map from its keys to records; a key given twice keeps the later value.
template <class Map>
class MapReader final : public RecordsReader<typename Map::mapped_type> {
 public:
  MapReader(Map& into, const RecordSpec<typename Map::mapped_type>& spec, Source source)
      : RecordsReader<typename Map::mapped_type>(spec, source), into_(into) {}
  Status key(std::string_view key) override {
    key_.assign(key);
    return {};
  }

 private:
  typename Map::mapped_type& place(const Value&) override {
    // Written maps come in key order, so each key is greater than those before it and is appended.
    return into_.insert_or_assign(std::move(key_), typename Map::mapped_type{});
  }

  Map& into_;
  typename Map::key_type key_;
};

namespace detail {

template <class Record, auto Member>
using MemberType = std::remove_reference_t<decltype(std::declval<Record&>().*Member)>;

template <class Record, auto Member, const auto& ItemSpec>
NestedReader open_list(const Value& value, const Source& source, Record& into) {
  if (value.kind != Kind::array) return std::unexpected(type_error(value, "a sequence", source));
  using Item = typename MemberType<Record, Member>::value_type;
  return std::make_unique<ListReader<Item>>(into.*Member, ItemSpec, source);
}

template <class Record, auto Member, const auto& ItemSpec>
NestedReader open_map(const Value& value, const Source& source, Record& into) {
  if (value.kind != Kind::object) return std::unexpected(type_error(value, "a map", source));
  return std::make_unique<MapReader<MemberType<Record, Member>>>(into.*Member, ItemSpec, source);
}

// The fast reader's side of list_field and map_field, with that reader (json/fast_record.h).
template <class Record, auto Member, const auto& ItemSpec>
bool fast_list(FastValue& value, Record& into);
template <class Record, auto Member, const auto& ItemSpec>
bool fast_map(FastValue& value, Record& into);

template <class Record>
Status not_a_sequence(const Value& value, const Source& source, Record&) {
  return std::unexpected(type_error(value, "a sequence", source));
}

template <class Record>
Status not_a_map(const Value& value, const Source& source, Record&) {
  return std::unexpected(type_error(value, "a map", source));
}

}  // namespace detail

// A field that holds a JSON array of records, read into a std::vector member.
template <class Record, auto Member, const auto& ItemSpec>
constexpr Field<Record> list_field(std::string_view name, bool required) {
  return {name, detail::not_a_sequence<Record>, required, detail::open_list<Record, Member, ItemSpec>,
          detail::fast_list<Record, Member, ItemSpec>};
}

// A field that holds a JSON object read as a map of records, into a map member keyed by text.
template <class Record, auto Member, const auto& ItemSpec>
constexpr Field<Record> map_field(std::string_view name, bool required) {
  return {name, detail::not_a_map<Record>, required, detail::open_map<Record, Member, ItemSpec>,
          detail::fast_map<Record, Member, ItemSpec>};
}

// The reader of a document that holds one record.
template <class Record>
class DocumentReader final : public ContainerReader {
 public:
  DocumentReader(const RecordSpec<Record>& spec, Source source, Record defaults)
      : reader_(spec, source), spec_(spec), source_(source), record_(std::move(defaults)) {}
  Record take() { return std::move(record_); }

  Status key(std::string_view) override { return {}; }
  Status scalar(const Value& value) override {
    return std::unexpected(type_error(value, spec_.description, source_));
  }
  std::expected<ContainerReader*, std::string> open(const Value& value) override {
    reader_.begin(value, record_);
    return &reader_;
  }
  Status child_closed() override { return {}; }
  Status close() override { return {}; }

 private:
  RecordReader<Record> reader_;
  const RecordSpec<Record>& spec_;
  Source source_;
  Record record_;
};

// Parses one whole buffer and reads it as the record.
template <class Record>
std::expected<Record, std::string> parse_record(std::string_view text, const RecordSpec<Record>& spec,
                                                Record defaults = {}) {
  DocumentReader<Record> document(spec, Source{text}, std::move(defaults));
  if (auto parsed = parse(text, document); !parsed) return std::unexpected(std::move(parsed.error()));
  return document.take();
}

// Reads a value that the shell has already parsed as the record.
template <class Record>
std::expected<Record, std::string> read_record(const nlohmann::json& dom, const RecordSpec<Record>& spec,
                                               Record defaults = {}) {
  DocumentReader<Record> document(spec, Source{}, std::move(defaults));
  if (auto read = read_dom(dom, document); !read) return std::unexpected(std::move(read.error()));
  return document.take();
}

}  // namespace valdrune::json
