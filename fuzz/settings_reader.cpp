// The settings reader: settings that it accepts, written in either form, read back as the same settings.
#include <cstddef>
#include <cstdint>

#include "check.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace valdrune;
  auto settings = parse_settings(fuzz::as_text(data, size));
  if (!settings) return 0;
  for (const auto& written : {settings_to_json(*settings), settings_to_pretty_json(*settings)}) {
    auto again = parse_settings(written);
    fuzz::check(again.has_value(), "written settings read back",
                again ? written : written + "\n" + again.error());
    fuzz::check(*again == *settings, "written settings read back the same", written);
  }
  return 0;
}
