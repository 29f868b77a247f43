// A map from text to values for large maps whose keys mostly arrive in increasing order, as a map read back
// from a file written in key order does. Such keys are appended to one sorted vector: no node to allocate and
// no tree to rebalance per key. Any other new key goes to a small tree beside it, so insertion in any order
// stays correct and costs no more than a std::map.
//
// The const members change nothing (no lazy merging), so any number of threads may call them at once.
// A pointer or reference to a value stays valid until the next insertion of a new key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/memory_advice.h"

namespace valdrune {

template <typename T>
class TextMap {
  using Sorted = std::vector<std::pair<std::string, T>>;
  using More = std::map<std::string, T, std::less<>>;

 public:
  using key_type = std::string;
  using mapped_type = T;

  // Walks both parts at once, in key order. The keys in the vector are not const, so an element is handed
  // out as a pair of references rather than as a std::pair<const std::string, T>&.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<std::string, T>;
    using difference_type = std::ptrdiff_t;
    using reference = std::pair<const std::string&, const T&>;
    // `it->first` needs an object that lives as long as the expression: the pair itself.
    class Arrow {
     public:
      const reference* operator->() const { return &pair_; }

     private:
      friend class const_iterator;
      explicit Arrow(reference pair) : pair_(pair) {}
      reference pair_;
    };
    using pointer = Arrow;

    const_iterator() = default;

    reference operator*() const {
      if (from_sorted_) return {sorted_->first, sorted_->second};
      return {more_->first, more_->second};
    }
    pointer operator->() const { return Arrow(**this); }

    const_iterator& operator++() {
      if (from_sorted_)
        ++sorted_;
      else
        ++more_;
      pick();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }

    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.sorted_ == b.sorted_ && a.more_ == b.more_;
    }

   private:
    friend class TextMap;
    const_iterator(typename Sorted::const_iterator sorted, typename Sorted::const_iterator sorted_end,
                   typename More::const_iterator more, typename More::const_iterator more_end)
        : sorted_(sorted), sorted_end_(sorted_end), more_(more), more_end_(more_end) {
      pick();
    }
    // The parts hold no key in common, so the smaller of the two next keys is the next one.
    void pick() {
      from_sorted_ = more_ == more_end_ || (sorted_ != sorted_end_ && sorted_->first < more_->first);
    }

    typename Sorted::const_iterator sorted_{};
    typename Sorted::const_iterator sorted_end_{};
    typename More::const_iterator more_{};
    typename More::const_iterator more_end_{};
    bool from_sorted_ = false;
  };

  std::size_t size() const { return sorted_.size() + more_.size(); }
  bool empty() const { return sorted_.empty() && more_.empty(); }
  // For a caller that knows about how many keys will come in order: the vector then moves once, not at
  // every doubling.
  void reserve(std::size_t n) {
    sorted_.reserve(n);
    advise_huge_pages(sorted_.data(), sorted_.capacity() * sizeof(typename Sorted::value_type));
  }
  // How many keys fit, in order, before the vector moves.
  std::size_t capacity() const { return sorted_.capacity(); }

  const T* find(std::string_view key) const {
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key, [](const auto& held, std::string_view k) {
      return std::string_view(held.first) < k;
    });
    if (it != sorted_.end() && it->first == key) return &it->second;
    auto m = more_.find(key);
    return m == more_.end() ? nullptr : &m->second;
  }
  T* find(std::string_view key) { return const_cast<T*>(std::as_const(*this).find(key)); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // As std::map::at.
  const T& at(std::string_view key) const {
    if (const T* held = find(key)) return *held;
    throw std::out_of_range("TextMap::at: no such key");
  }

  T& operator[](std::string_view key) {
    if (after_all(key)) return sorted_.emplace_back(std::string(key), T{}).second;
    if (T* held = find(key)) return *held;
    return more_.emplace(std::string(key), T{}).first->second;
  }

  template <class Value>
  T& insert_or_assign(std::string key, Value&& value) {
    if (after_all(key)) return sorted_.emplace_back(std::move(key), std::forward<Value>(value)).second;
    if (T* held = find(key)) {
      *held = std::forward<Value>(value);
      return *held;
    }
    return more_.emplace(std::move(key), std::forward<Value>(value)).first->second;
  }

  const_iterator begin() const { return {sorted_.begin(), sorted_.end(), more_.begin(), more_.end()}; }
  const_iterator end() const { return {sorted_.end(), sorted_.end(), more_.end(), more_.end()}; }

  friend bool operator==(const TextMap& a, const TextMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // True for a key greater than every key held, which is therefore new and belongs at the vector's end.
  // A key goes to the tree only when the vector holds a greater one, so the vector's last key is the
  // greatest.
  bool after_all(std::string_view key) const {
    return sorted_.empty() || std::string_view(sorted_.back().first) < key;
  }

  Sorted sorted_;  // keys strictly increasing
  More more_;      // keys not in sorted_
};

}  // namespace valdrune
