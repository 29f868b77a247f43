// Typed, strict reading of JSON records from the document tree.
//
// A record is a JSON object (keys exact, unknown keys skipped, a known key twice is an error, absent keys
// take their defaults or, for required fields, fail naming the first one absent) or, positionally, an array
// of its fields in declaration order (missing trailing fields take their defaults; more elements is an
// error). A reader gives a whole record or an error, never half a record.
#pragma once

#include <fmt/format.h>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace valdrune::json {

using Status = std::expected<void, std::string>;

std::string type_error(const Value& value, std::string_view expected, const Source& source);

std::expected<std::string, std::string> read_text(const Value& value, const Source& source);
std::expected<std::optional<std::string>, std::string> read_optional_text(const Value& value,
                                                                          const Source& source);
std::expected<bool, std::string> read_bool(const Value& value, const Source& source);
std::expected<std::uint64_t, std::string> read_unsigned(const Value& value, std::uint64_t max,
                                                        std::string_view type_name, const Source& source);
std::expected<std::int64_t, std::string> read_i64(const Value& value, const Source& source);
std::expected<float, std::string> read_f32(const Value& value, const Source& source);

template <class T>
std::expected<T, std::string> read_uint(const Value& value, std::string_view type_name,
                                        const Source& source) {
  auto n = read_unsigned(value, std::numeric_limits<T>::max(), type_name, source);
  if (!n) return std::unexpected(n.error());
  return static_cast<T>(*n);
}

template <class Record>
struct Field {
  std::string_view name;
  Status (*read)(const Value& value, const Source& source, Record& into);
  bool required = false;
};

template <class Record>
struct RecordSpec {
  std::string_view description;  // "struct ClientSettings"
  std::span<const Field<Record>> fields;
};

template <class Record>
std::expected<Record, std::string> read_record(const Value& value, const Source& source,
                                               const RecordSpec<Record>& spec, Record record = {}) {
  const auto& fields = spec.fields;
  if (value.kind == Kind::object) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : value.members) {
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != key) ++i;
      if (i == fields.size()) continue;  // unknown key: skipped with its value
      if (seen[i])
        return std::unexpected(fmt::format("duplicate field `{}`{}", key, source.at(member.offset)));
      seen[i] = true;
      if (auto ok = fields[i].read(member, source, record); !ok) return std::unexpected(ok.error());
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i])
        return std::unexpected(fmt::format("missing field `{}`{}", fields[i].name, source.at(value.offset)));
    }
    return record;
  }
  if (value.kind == Kind::array) {
    auto length_error = [&] {
      return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements{}",
                                         value.items.size(), spec.description, fields.size(),
                                         source.at(value.offset)));
    };
    if (value.items.size() > fields.size()) return length_error();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i >= value.items.size()) {
        if (fields[i].required) return length_error();
        continue;
      }
      if (auto ok = fields[i].read(value.items[i], source, record); !ok) return std::unexpected(ok.error());
    }
    return record;
  }
  return std::unexpected(type_error(value, spec.description, source));
}

// A JSON array of records, kept in the order of the array.
template <class Item>
std::expected<std::vector<Item>, std::string> read_record_list(const Value& value, const Source& source,
                                                               const RecordSpec<Item>& spec) {
  if (value.kind != Kind::array) return std::unexpected(type_error(value, "a sequence", source));
  std::vector<Item> items;
  items.reserve(value.items.size());
  for (const auto& element : value.items) {
    auto item = read_record(element, source, spec);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// A JSON object read as a map from its keys to records; a key given twice keeps the later value.
template <class Map>
std::expected<Map, std::string> read_record_map(const Value& value, const Source& source,
                                                const RecordSpec<typename Map::mapped_type>& spec) {
  if (value.kind != Kind::object) return std::unexpected(type_error(value, "a map", source));
  Map map;
  for (const auto& [key, member] : value.members) {
    auto item = read_record(member, source, spec);
    if (!item) return std::unexpected(item.error());
    map.insert_or_assign(key, std::move(*item));
  }
  return map;
}

// Parses one whole buffer and reads it as the record.
template <class Record>
std::expected<Record, std::string> parse_record(std::string_view text, const RecordSpec<Record>& spec,
                                                Record defaults = {}) {
  auto tree = parse(text);
  if (!tree) return std::unexpected(tree.error());
  return read_record(*tree, Source{text}, spec, std::move(defaults));
}

}  // namespace valdrune::json
