// The invariant of a fuzz target: when it does not hold, the input that broke it is shown and the process
// aborts, so that libFuzzer keeps the input and a corpus replay fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace valdrune::fuzz {

inline void check(bool holds, std::string_view invariant, std::string_view detail = {}) {
  if (holds) return;
  std::fputs("invariant broken: ", stderr);
  std::fwrite(invariant.data(), 1, invariant.size(), stderr);
  std::fputc('\n', stderr);
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace valdrune::fuzz
