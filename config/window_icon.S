// The 32 x 32 RGBA pixels of the icon artwork (icons/32x32.rgba, made by scripts/make-icons.sh).
#include "embedded_data.h"

valdrune_embed valdrune_window_icon, VALDRUNE_WINDOW_ICON
