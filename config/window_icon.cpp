/*
 * Builds the default 32 x 32 window icon from the bytes embedded as valdrune_window_icon.
 */
#include "app_context.h"
#include "embedded_data.h"

VALDRUNE_EMBEDDED(valdrune_window_icon);

namespace valdrune::config {

shell::Icon default_window_icon() {
  return {32, 32, std::vector<std::uint8_t>(valdrune_window_icon, valdrune_window_icon_end)};
}

}  // namespace valdrune::config
