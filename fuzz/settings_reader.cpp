// The settings reader: settings that it accepts, written in either form, read back as the same settings, bit
// for bit, from the file's text and from the value the shell parses out of a page's argument.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "check.h"
#include "settings/settings.h"

namespace {

bool same_bits(const valdrune::ClientSettings& a, const valdrune::ClientSettings& b) {
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  return a == b && bits(a.master_volume) == bits(b.master_volume) &&
         bits(a.sfx_volume) == bits(b.sfx_volume) && bits(a.music_volume) == bits(b.music_volume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace valdrune;
  auto settings = parse_settings(fuzz::as_text(data, size));
  if (!settings) return 0;
  for (const auto& written : {settings_to_json(*settings), settings_to_pretty_json(*settings)}) {
    auto again = parse_settings(written);
    fuzz::check(again.has_value(), "written settings read back",
                again ? written : written + "\n" + again.error());
    fuzz::check(same_bits(*again, *settings), "written settings read back the same", written);
    auto from_page = settings_from_value(nlohmann::json::parse(written));
    fuzz::check(from_page.has_value(), "written settings read back from a parsed value",
                from_page ? written : written + "\n" + from_page.error());
    fuzz::check(same_bits(*from_page, *settings), "written settings read back the same from a parsed value",
                written);
  }
  return 0;
}
