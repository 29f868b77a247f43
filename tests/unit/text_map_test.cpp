/*
 * Checks TextMap of string keys against std::map as a model: fixed insertion sequences, random
 * operations, the addresses of values across updates, and empty maps and missing keys. The helper
 * contents reads a map three ways and checks they agree before a test compares the result with the
 * model's sorted pairs. Expected order is std::map's, so cases cover prefixes, an embedded zero
 * byte and bytes above ASCII. A find returns a pointer to the stored value, or nullptr when the
 * key is absent.
 */
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/text_map.h"

namespace valdrune {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Map = TextMap<std::string>;

using Iterator = Map::const_iterator;
// The iterator is a forward iterator whose reference is a pair of const references, while its
// value_type is a pair of owned strings, which is what lets Pairs be built straight from begin and
// end.
static_assert(std::is_same_v<std::iterator_traits<Iterator>::iterator_category, std::forward_iterator_tag>);
static_assert(std::is_same_v<std::iterator_traits<Iterator>::reference,
                             std::pair<const std::string&, const std::string&>>);
static_assert(
    std::is_same_v<std::iterator_traits<Iterator>::value_type, std::pair<std::string, std::string>>);

// The contents in iteration order, read through each way the iterator offers.
Pairs contents(const Map& map) {
  Pairs through_star;
  for (const auto& [key, value] : map) through_star.emplace_back(key, value);
  Pairs through_arrow;
  for (auto it = map.begin(); it != map.end();) {
    // Postfix increment must hand back the old position, and reading through it after the original
    // has moved checks that the copy stays usable.
    auto was = it++;
    through_arrow.emplace_back(was->first, was->second);
  }
  EXPECT_EQ(through_arrow, through_star);
  EXPECT_EQ(Pairs(map.begin(), map.end()), through_star);
  return through_star;
}

Pairs contents(const std::map<std::string, std::string>& model) { return {model.begin(), model.end()}; }

TEST(TextMap, InsertionSequences) {
  struct Case {
    const char* name;
    Pairs inserted;
  } cases[] = {
      {"in order", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
      {"out of order", {{"c", "1"}, {"a", "2"}, {"d", "3"}, {"b", "4"}}},
      {"reversed", {{"d", "1"}, {"c", "2"}, {"b", "3"}, {"a", "4"}}},
      {"equal keys", {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"b", "4"}, {"b", "5"}}},
      {"below the first", {{"m", "1"}, {"n", "2"}, {"", "3"}, {"a", "4"}, {"o", "5"}, {"a", "6"}}},
      {"prefixes", {{"ab", "1"}, {"a", "2"}, {"abc", "3"}, {std::string("a\0", 2), "4"}, {"b", "5"}}},
      // Bytes compare unsigned: "ä" (C3 A4) sorts after "z".
      {"above ASCII", {{"z", "1"}, {"\xC3\xA4", "2"}, {"y", "3"}, {"\xC3", "4"}, {"\x7F", "5"}}},
      {"between parts",
       {{"b", "1"}, {"d", "2"}, {"a", "3"}, {"c", "4"}, {"e", "5"}, {"ca", "6"}, {"c", "7"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool by_index : {false, true}) {
      Map map;
      std::map<std::string, std::string> model;
      for (const auto& [key, value] : c.inserted) {
        // Both ways of inserting must return a reference to the stored value itself, at the
        // address that find later gives.
        std::string& stored = by_index ? (map[key] = value) : map.insert_or_assign(key, value);
        EXPECT_EQ(&stored, map.find(key)) << key;
        model.insert_or_assign(key, value);
      }
      EXPECT_EQ(contents(map), contents(model));
      EXPECT_EQ(map.size(), model.size());
      for (const auto& [key, value] : model) {
        ASSERT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(*map.find(key), value);
        EXPECT_EQ(map.at(key), value);
      }
    }
  }
}

TEST(TextMap, AgreesWithStdMapUnderRandomOperations) {
  // A fixed seed makes every run take the same operations, so a failure repeats.
  std::mt19937 random(20240611);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  // Zero-padded numbers, some with a suffix that makes them a prefix of another key or go above ASCII:
  // keys that only grow come from a counter, the others from anywhere in the range so far.
  auto key_of = [&](unsigned n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05u", n);
    static const char* const suffixes[] = {"", "", "", "a", "\xC3\xA4"};
    return std::string(digits) + suffixes[pick(5)];
  };
  unsigned next = 0;
  Map map;
  std::map<std::string, std::string> model;
  for (int batch = 0; batch < 40; ++batch) {
    for (int op = 0; op < 100; ++op) {
      // Half the keys come from a counter that grows by 1 to 3 each time, so they mostly sort
      // after every earlier key. The rest are drawn from 0 to next+19, which hits existing keys
      // and also unseen ones above the counter; with next at 7, pick(27) may give 25.
      std::string key = pick(2) == 0 ? key_of(next += 1 + pick(3)) : key_of(pick(next + 20));
      std::string value = std::to_string(batch * 100 + op);
      switch (pick(4)) {
        case 0: {
          std::string& stored = map.insert_or_assign(key, value);
          EXPECT_EQ(stored, value);
          EXPECT_EQ(&stored, map.find(key));
          model.insert_or_assign(key, value);
          break;
        }
        case 1: {
          // On a missing key, operator[] inserts an empty value just as model[key] does, so the
          // sizes stay equal.
          std::string& held = map[key];
          EXPECT_EQ(held, model[key]) << key;
          held += "+";
          model[key] += "+";
          break;
        }
        case 2: {
          // as_const selects the const overload of find.
          const std::string* found = std::as_const(map).find(key);
          auto it = model.find(key);
          ASSERT_EQ(found != nullptr, it != model.end()) << key;
          if (found != nullptr) {
            EXPECT_EQ(*found, it->second);
          }
          break;
        }
        default:
          EXPECT_EQ(map.contains(key), model.contains(key)) << key;
      }
    }
    ASSERT_EQ(map.size(), model.size());
    ASSERT_EQ(contents(map), contents(model));

    // The same contents inserted in key order compare equal; one value or one key apart, they do not.
    Map in_order;
    // Inserting in sorted order into a reserved map must still compare equal, so equality depends
    // only on contents.
    in_order.reserve(model.size());
    for (const auto& [key, value] : model) in_order.insert_or_assign(key, value);
    EXPECT_TRUE(map == in_order);
    // last is the largest key, so changing its value alters only the final pair.
    auto last = model.rbegin()->first;
    in_order[last] += "!";
    EXPECT_FALSE(map == in_order);
    Map other_key;
    // Appending "!" to the largest key gives a new key that still sorts last, so the size matches
    // while the keys differ.
    for (const auto& [key, value] : model) other_key.insert_or_assign(key == last ? key + "!" : key, value);
    EXPECT_EQ(other_key.size(), map.size());
    EXPECT_FALSE(map == other_key);
  }
}

TEST(TextMap, UpdatesKeepValuesInPlace) {
  Map map;
  for (const char* key : {"m", "n", "a", "o", "b"}) map.insert_or_assign(key, "old");
  std::map<std::string, const std::string*> where;
  // Records each value's address before updates so they can be checked for moves afterwards.
  for (const auto& [key, value] : map) where[key] = map.find(key);
  map.insert_or_assign("a", "new a");
  map.insert_or_assign("n", "new n");
  map["b"] = "new b";
  // operator[] on an existing key must leave its value alone, so "o" stays "old".
  map["o"];
  for (const auto& [key, held] : where) EXPECT_EQ(map.find(key), held) << key;
  EXPECT_EQ(contents(map),
            (Pairs{{"a", "new a"}, {"b", "new b"}, {"m", "old"}, {"n", "new n"}, {"o", "old"}}));
}

TEST(TextMap, EmptyAndMissingKeys) {
  const Map empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_TRUE(contents(empty).empty());
  EXPECT_TRUE(empty == Map{});
  EXPECT_EQ(empty.find("a"), nullptr);
  EXPECT_THROW(empty.at("a"), std::out_of_range);
  // Value-initialized iterators must compare equal.
  EXPECT_TRUE(Map::const_iterator{} == Map::const_iterator{});

  Map map;
  for (const char* key : {"b", "bb", "d", "a", "c"}) map.insert_or_assign(key, key);
  EXPECT_FALSE(map.empty());
  EXPECT_FALSE(map == empty);
  // Each missing key lies next to stored ones: below the first, extending a stored key, between
  // two, after the last, or a high byte.
  for (const char* missing : {"", "0", "ab", "b\x01", "bc", "ca", "e", "\xFF"}) {
    EXPECT_FALSE(map.contains(missing)) << missing;
    EXPECT_EQ(map.find(missing), nullptr) << missing;
    EXPECT_THROW(std::as_const(map).at(missing), std::out_of_range) << missing;
  }
  EXPECT_EQ(map.size(), 5u);
}

}  // namespace
}  // namespace valdrune
