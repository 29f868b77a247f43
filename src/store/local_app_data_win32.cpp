// The known folder for local application data.
#include <shlobj.h>
#include <windows.h>

#include "store/local_app_data.h"

namespace valdrune {

std::filesystem::path local_app_data_dir() {
  wchar_t* dir = nullptr;
  std::filesystem::path found = ".";
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &dir) == S_OK && dir != nullptr &&
      *dir != L'\0')
    found = dir;
  CoTaskMemFree(dir);
  return found;
}

}  // namespace valdrune
