// Absolute URLs: whatever the text, what the parser returns is printable ASCII (a space may stay in a URL
// without an authority, as browsers keep it there) and parses again to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto url = url::parse(valdrune::fuzz::as_text(data, size));
  if (!url) return 0;
  for (char c : url->href)
    valdrune::fuzz::check(c >= 0x20 && c < 0x7F, "the URL is printable ASCII", url->href);
  auto again = url::parse(url->href);
  valdrune::fuzz::check(again.has_value(), "the URL parses again",
                        url->href + "\n" + (again ? "" : again.error()));
  valdrune::fuzz::check(again->href == url->href && again->scheme == url->scheme, "the URL parses to itself",
                        url->href + "\n" + again->href);
  return 0;
}
