// The launcher runs under the player's locale (the desktop toolkit adopts it at start-up), so every number it
// writes and every comparison it makes must come out the same under any of them.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "game_window/client_script.h"
#include "local_server/request.h"
#include "settings/settings.h"
#include "sync/report.h"

namespace valdrune {
namespace {

namespace fs = std::filesystem;

// Switches the process to a locale as the toolkit does. A machine that has not generated it gets it compiled
// from the system's locale sources into a folder of its own (LOCPATH), which needs no root. The C library
// remembers a locale it did not find under a path, so it is asked only where the locale is.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string& name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    fs::path folder = fs::temp_directory_path() / "valdrune-test-locales";
    bool made = fs::exists(folder / name / "LC_CTYPE");
    if (!made && std::getenv("LOCPATH") == nullptr && std::setlocale(LC_ALL, name.c_str()) != nullptr) return;
    if (!made) {
      fs::create_directories(folder);
      auto dot = name.find('.');
      std::string command = "localedef -i " + name.substr(0, dot) + " -f " + name.substr(dot + 1) + " '" +
                            (folder / name).string() + "' >/dev/null 2>&1";
      (void)std::system(command.c_str());  // warnings give a non-zero status; setlocale tells
    }
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (std::setlocale(LC_ALL, name.c_str()) == nullptr)
      ADD_FAILURE() << name
                    << " is neither installed nor can be made with localedef (Debian package locales)";
  }
  ~ProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;

 private:
  std::string previous_;
};

TEST(Locale, NumbersAndComparisonsDoNotFollowTheDesktopsLocale) {
  fs::path root = fs::temp_directory_path() / ("valdrune-locale-" + std::to_string(::getpid()));
  fs::create_directories(root / "ui");
  std::ofstream(root / "ui" / "ICON.png") << "icon";
  std::ofstream(root / "ui" / "SKIN.GIF") << "skin";
  for (const char* name : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
    SCOPED_TRACE(name);
    ProcessLocale locale(name);
    // Under this locale printf writes a decimal comma, and tolower('I') is not 'i' under the Turkish one.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");

    EXPECT_EQ(sync::make_update_report("2", "1", 3, 1572864, 9).message,
              "3 Datei(en) fehlen oder sind veraltet (1.5 MB).");
    sync::SyncProgress progress;
    progress.phase = "check";
    progress.percent = 1.0f / 3.0f * 100.0f;
    EXPECT_NE(sync::to_json(progress).find(R"("percent":33.333336})"), std::string::npos);

    auto settings = default_settings();
    auto settings_json = settings_to_json(settings);
    EXPECT_NE(settings_json.find(R"("master_volume":0.85,)"), std::string::npos) << settings_json;
    EXPECT_EQ(parse_settings(settings_json), settings);
    auto script = client_init_script(R"("http://127.0.0.1:1")", settings_json, 0.85f, 1.0f, 0.75f, 2);
    for (const char* literal : {"clamp(0.85)", "clamp(1)", "clamp(0.75)", "String(2)"})
      EXPECT_NE(script.find(literal), std::string::npos) << literal;

    struct Lookup {
      const char* target;
      unsigned status;
      const char* content_type;
    } lookups[] = {
        {"/ui/icon.png", 200, "image/png"},
        {"/ui/skin.gif", 200, "image/gif"},
        {"/ui/\xc4\xb1"
         "con.png",
         404, "text/plain; charset=utf-8"},  // dotless ı is another letter
    };
    for (const auto& l : lookups) {
      auto response = local_server::handle_request("GET", l.target, root);
      EXPECT_EQ(response.status, l.status) << l.target;
      EXPECT_EQ(response.headers.front().second, l.content_type) << l.target;
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace valdrune
