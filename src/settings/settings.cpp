/*
 * Reads and writes ClientSettings as JSON. Reading runs through a table of fields, each pairing a
 * JSON key with a reader that parses that key's value and stores it into one member. Both
 * parse_settings and settings_from_value hand json's record functions the result of
 * default_settings as their starting record. Writing builds one object with the same nine keys, in
 * the same order, through json::Writer, in compact or pretty style.
 */
#include "settings/settings.h"

#include <array>

#include "json/record.h"
#include "json/writer.h"

namespace valdrune {
namespace {

using json::Field;
using json::Source;
using json::Status;
using json::Value;

// Gives every field the same reader signature: Read parses the value, and on success the result
// goes into the member named by the pointer Member. On failure the reader's error text is passed
// on unchanged and the member is not touched.
template <auto Member, auto Read>
Status read_into(const Value& value, const Source& source, ClientSettings& into) {
  auto v = Read(value, source);
  if (!v) return std::unexpected(v.error());
  into.*Member = *v;
  return {};
}

// Wrap json::read_uint in the two-argument form that read_into calls, fixing the integer type and
// the type name it is given.
std::expected<std::uint8_t, std::string> read_level(const Value& v, const Source& s) {
  return json::read_uint<std::uint8_t>(v, "u8", s);
}
std::expected<std::uint32_t, std::string> read_u32(const Value& v, const Source& s) {
  return json::read_uint<std::uint32_t>(v, "u32", s);
}

// One entry per ClientSettings member, keyed with the same names that write uses below.
constexpr std::array<Field<ClientSettings>, 9> fields{{
    {"game_url", read_into<&ClientSettings::game_url, json::read_text>},
    {"manifest_url", read_into<&ClientSettings::manifest_url, json::read_text>},
    {"master_volume", read_into<&ClientSettings::master_volume, json::read_f32>},
    {"sfx_volume", read_into<&ClientSettings::sfx_volume, json::read_f32>},
    {"music_volume", read_into<&ClientSettings::music_volume, json::read_f32>},
    {"graphics_level", read_into<&ClientSettings::graphics_level, read_level>},
    {"fullscreen", read_into<&ClientSettings::fullscreen, json::read_bool>},
    {"window_width", read_into<&ClientSettings::window_width, read_u32>},
    {"window_height", read_into<&ClientSettings::window_height, read_u32>},
}};

constexpr json::RecordSpec<ClientSettings> spec{"struct ClientSettings", fields};

// Keys go out in the field table's order; only the style differs between the two public writers.
std::string write(const ClientSettings& s, json::Writer::Style style) {
  json::Writer w(style);
  w.begin_object()
      .key("game_url")
      .string(s.game_url)
      .key("manifest_url")
      .string(s.manifest_url)
      .key("master_volume")
      .number(s.master_volume)
      .key("sfx_volume")
      .number(s.sfx_volume)
      .key("music_volume")
      .number(s.music_volume)
      .key("graphics_level")
      .number(s.graphics_level)
      .key("fullscreen")
      .boolean(s.fullscreen)
      .key("window_width")
      .number(s.window_width)
      .key("window_height")
      .number(s.window_height)
      .end_object();
  return w.take();
}

}  // namespace

// VALDRUNE_GAME_HOST is pasted between the neighbouring string literals at compile time, so both
// default addresses share one host.
std::string default_game_url() { return "https://" VALDRUNE_GAME_HOST "/index.php"; }
std::string default_manifest_url() { return "https://" VALDRUNE_GAME_HOST "/public/api/client_manifest.php"; }

// Every member except the two addresses keeps its initializer from ClientSettings.
ClientSettings default_settings() {
  ClientSettings s;
  s.game_url = default_game_url();
  s.manifest_url = default_manifest_url();
  return s;
}

// The record read from the text starts as the defaults, not as an empty ClientSettings.
std::expected<ClientSettings, std::string> parse_settings(std::string_view text) {
  return json::parse_record(text, spec, default_settings());
}

std::expected<ClientSettings, std::string> settings_from_value(const nlohmann::json& value) {
  return json::read_record(value, spec, default_settings());
}

std::string settings_to_json(const ClientSettings& settings) {
  return write(settings, json::Writer::Style::compact);
}

std::string settings_to_pretty_json(const ClientSettings& settings) {
  return write(settings, json::Writer::Style::pretty);
}

}  // namespace valdrune
