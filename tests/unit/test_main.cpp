// Every test of this program runs against a data folder of its own: GLib reads XDG_DATA_HOME once, so it is
// set before anything asks for the data folder, and tests clear it as they need.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string base = (std::filesystem::temp_directory_path() / "valdrune-unit-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 2;
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  int rc = RUN_ALL_TESTS();
  std::filesystem::remove_all(base);
  return rc;
}
