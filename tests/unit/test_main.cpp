// Every test of this program runs against a data folder of its own. On Linux GLib reads XDG_DATA_HOME once,
// so it is set before anything asks for the data folder, and tests clear it as they need. Windows has no
// such switch: there the tests use the account's own local application data, so they run only under Wine,
// in a prefix of their own.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#ifdef _WIN32
  if (std::getenv("WINEPREFIX") == nullptr) {
    std::cerr << "these tests replace the Valdrune folder of the local application data: run them under Wine "
                 "with a prefix of their own (scripts/run-under-wine.sh)\n";
    return 2;
  }
  return RUN_ALL_TESTS();
#else
  std::string base = (std::filesystem::temp_directory_path() / "valdrune-unit-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 2;
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  std::filesystem::remove_all(base);
  return rc;
#endif
}
