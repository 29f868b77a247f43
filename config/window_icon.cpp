#include "app_context.h"

// The 32 x 32 RGBA pixels of the icon artwork (icons/32x32.rgba, made by scripts/make-icons.sh).
__asm__(".section .rodata\n.balign 16\nvaldrune_window_icon:\n.incbin \"" VALDRUNE_WINDOW_ICON
        "\"\nvaldrune_window_icon_end:\n.previous");
extern "C" const unsigned char valdrune_window_icon[] __asm__("valdrune_window_icon");
extern "C" const unsigned char valdrune_window_icon_end[] __asm__("valdrune_window_icon_end");

namespace valdrune::config {

shell::Icon default_window_icon() {
  return {32, 32, std::vector<std::uint8_t>(valdrune_window_icon, valdrune_window_icon_end)};
}

}  // namespace valdrune::config
