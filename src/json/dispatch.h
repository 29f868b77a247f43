// Shared by the JSON parsers of this folder: hands each value to the reader of the array or object that
// holds it, the document's reader at the bottom, and keeps the depth limit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "json/value.h"

namespace valdrune::json {

class Dispatcher {
 public:
  explicit Dispatcher(ContainerReader& document) { stack_.push_back(&document); }

  Status scalar(const Value& value) {
    auto done = stack_.back()->scalar(value);
    if (done && stack_.size() == 1) root_done_ = true;
    return done;
  }
  Status key(std::string_view key) { return stack_.back()->key(key); }
  Status member(std::string_view key, const Value& value) { return stack_.back()->member(key, value); }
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
  // Arrays and objects open now, the document's own value counted.
  std::size_t depth() const { return stack_.size() - 1; }
  bool root_done() const { return root_done_; }

 private:
  std::vector<ContainerReader*> stack_;
  bool root_done_ = false;
};

}  // namespace valdrune::json
