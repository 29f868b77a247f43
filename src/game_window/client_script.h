// The start-up script that the game window runs at the start of every document it loads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace valdrune {

// origin_json: the local asset origin as a JSON string; settings_json: the compact settings object.
std::string client_init_script(std::string_view origin_json, std::string_view settings_json,
                               float master_volume, float sfx_volume, float music_volume,
                               std::uint8_t graphics_level);

// A 32-bit float as a JavaScript numeric literal: shortest digits that read back as the same float, plain
// notation, whole numbers without a decimal point (1.0 → "1", 0.85 → "0.85").
std::string plain_decimal(float value);

}  // namespace valdrune
