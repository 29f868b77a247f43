// The player's settings record and its two JSON forms.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace valdrune {

// One player's settings; the member initializers are the defaults, and the two addresses start
// empty until default_settings fills them.
struct ClientSettings {
  std::string game_url;
  std::string manifest_url;
  float master_volume = 0.85f;
  float sfx_volume = 1.0f;
  float music_volume = 0.75f;
  std::uint8_t graphics_level = 2;
  bool fullscreen = false;
  std::uint32_t window_width = 1440;
  std::uint32_t window_height = 900;

  // Compares all nine members, so two records are equal only when every one of them matches.
  bool operator==(const ClientSettings&) const = default;
};

std::string default_game_url();
std::string default_manifest_url();

ClientSettings default_settings();
// Both readers return an error text instead of a record when the input is rejected.
std::expected<ClientSettings, std::string> parse_settings(std::string_view text);
std::expected<ClientSettings, std::string> settings_from_value(const nlohmann::json& value);
std::string settings_to_json(const ClientSettings& settings);
std::string settings_to_pretty_json(const ClientSettings& settings);

}  // namespace valdrune
