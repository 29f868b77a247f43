// The record reader's fast way against the one-pass reader: for any bytes, a record that the fast way takes
// is the one the one-pass reader builds, and reading the fast way where it can gives the one-pass reader's
// result, error messages included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "record_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace valdrune;
  using testing::shapes::document_spec;
  std::string text(fuzz::as_text(data, size));
  auto one_pass = json::parse_record(text, document_spec);
  // Read once from a copy, once in place with spare room after the text that holds closing brackets.
  std::string roomy = text + std::string(80, '}') + ",]";
  roomy.resize(text.size());
  for (const std::string* reading : {&text, &roomy}) {
    testing::ShapeDocument fast;
    if (json::read_fast<document_spec>(*reading, fast)) {
      fuzz::check(one_pass.has_value(), "a text that the fast way takes, the one-pass reader takes",
                  text + "\n" + (one_pass ? std::string() : one_pass.error()));
      fuzz::check(fast == *one_pass, "the fast way builds the one-pass reader's record", text);
    }
    auto either = json::parse_record_fast<document_spec>(*reading);
    fuzz::check(either.has_value() == one_pass.has_value() &&
                    (either ? *either == *one_pass : either.error() == one_pass.error()),
                "reading the fast way gives the one-pass reader's result", text);
  }
  return 0;
}
