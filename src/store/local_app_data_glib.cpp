// The user's data folder of the desktop (XDG_DATA_HOME, else ~/.local/share), as GLib finds it.
#include <glib.h>

#include "store/local_app_data.h"

namespace valdrune {

std::filesystem::path local_app_data_dir() {
  const char* dir = g_get_user_data_dir();
  if (dir == nullptr || *dir == '\0') return ".";
  return dir;
}

}  // namespace valdrune
