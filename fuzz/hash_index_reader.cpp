// The hash index reader: an index that it accepts, written as the file holds it, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "sync/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace valdrune;
  auto index = sync::parse_hash_index(std::string(fuzz::as_text(data, size)));
  if (!index) return 0;
  auto written = sync::hash_index_to_json(*index);
  auto again = sync::parse_hash_index(written);
  fuzz::check(again.has_value(), "a written index reads back",
              again ? written : written + "\n" + again.error());
  fuzz::check(*again == *index, "a written index reads back the same", written);
  return 0;
}
