// The built launcher page in the launcher's own web view under Xvfb, at one window width (the first
// argument): the page as embedded, with the launcher's configuration and permission tables, and a stand-in
// for the launcher's commands whose automatic update and settings save fail with a long error that has no
// place to break. A probe added to the page's scripts checks the look and the layout and asks for
// screenshots, which land in the folder given as the second argument. Exit code 0 when every check passed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <shell/acl_manifest.h>
#include <shell/builder.h>
#include <shell/invoke.h>
#include <shell/opener.h>
#include <shell/runtime.h>

#include "../../shell/webview/harness.h"
#include "app_context.h"

namespace {

namespace fs = std::filesystem;

int width = 0;
constexpr int height = 680;
fs::path shots;
shell_test::Reports reports({"supports", "select", "summary", "messages", "inside", "shot_status",
                             "shot_progress", "shot_form", "shot_feedback"},
                            240);

// What a synchronisation reports when five downloads arrive with the wrong content.
std::string long_error() {
  auto digest = [](int seed) {
    std::string hex;
    for (int j = 0; j < 64; ++j) hex += "0123456789abcdef"[(j * 7 + seed * 5 + j / 3) % 16];
    return hex;
  };
  std::string text;
  for (int i = 0; i < 5; ++i) {
    if (i > 0) text += " | ";
    text +=
        fmt::format("Hash mismatch f\u00fcr textures/environment/terrain_detail_{}.ktx2: erwartet {}, got {}",
                    i, digest(i), digest(i + 7));
  }
  return text;
}

const char* stored_settings = R"({"game_url":"https://)" VALDRUNE_GAME_HOST R"(/index.php",)"
                              R"("manifest_url":"https://)" VALDRUNE_GAME_HOST
                              R"(/public/api/client_manifest.php","master_volume":0.85,"sfx_volume":1.0,)"
                              R"("music_volume":0.75,"graphics_level":2,"fullscreen":true,)"
                              R"("window_width":1440,"window_height":900})";

const char* outdated_report =
    R"({"ok":true,"up_to_date":false,"remote_version":"1.4.2","local_version":"1.4.1",)"
    R"("need_count":5,"need_bytes":13107200,"total_files":340,)"
    R"("message":"5 Dateien m\u00fcssen geladen werden (12.5 MB)."})";

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The launcher's grants, with the probe's commands allowed where get_settings is.
std::shared_ptr<const shell::acl::CommandGrantTable> with_probe_commands(
    const shell::acl::CommandGrantTable& t) {
  auto allowed = t.allowed();
  allowed["report"] = allowed["marker_shown"] = allowed["shot"] = allowed.at("get_settings");
  return std::make_shared<const shell::acl::CommandGrantTable>(std::move(allowed), t.denied(),
                                                               t.command_scopes(), t.global_scopes());
}

std::string run_capturing(const std::string& command) {
  std::string out;
  if (auto* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    while (auto n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

// The window's pixels once the frame with (or without) the probe's marker is on screen: a magenta corner
// pixel that the probe shows and then takes away again. The frame without it shows everything the page did
// before.
std::string pixels_when_marker(bool shown) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       std::chrono::steady_clock::now() < end;) {
    auto pixels =
        run_capturing(fmt::format("import -window root -crop {}x{}+0+0 -depth 8 rgb:-", width, height));
    if (pixels.size() != static_cast<std::size_t>(width * height * 3)) reports.fail("no screen grab");
    bool magenta = pixels.compare(0, 3, "\xff\x00\xff", 3) == 0;
    if (magenta == shown) return pixels;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  reports.fail(fmt::format("the probe's marker did not {}", shown ? "appear" : "go"));
  return {};
}

void write_png(const std::string& pixels, const fs::path& file) {
  auto command = fmt::format("convert -size {}x{} -depth 8 rgb:- '{}'", width, height, file.string());
  auto* pipe = popen(command.c_str(), "w");
  if (!pipe || fwrite(pixels.data(), 1, pixels.size(), pipe) != pixels.size() || pclose(pipe) != 0)
    reports.fail("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fmt::print(stderr, "usage: {} WIDTH SCREENSHOT_FOLDER\n", argv[0]);
    return 2;
  }
  width = std::atoi(argv[1]);
  shots = argv[2];
  fs::create_directories(shots);
  // The web view keeps its caches below these; a fresh pair per run.
  static std::string home = (fs::temp_directory_path() / "valdrune-page-XXXXXX").string();
  if (!mkdtemp(home.data())) return 1;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("XDG_CACHE_HOME", home.c_str(), 1);

  static shell::AppHandle handle;
  reports.on_report = [](const std::string&) {
    if (reports.complete()) {
      std::error_code ignored;
      fs::remove_all(home, ignored);
      handle.exit(0);
    }
  };

  auto context = valdrune::config::build_app_context(valdrune::config::embedded_assets());
  auto& window = context.config.windows.front();
  window.width = width;
  window.height = height;
  window.center = false;
  window.x = window.y = 0;  // no window manager: the page's pixels start at the screen's corner
  context.grants = with_probe_commands(*context.grants);
  context.global_scripts.push_back(read_file(VALDRUNE_PAGE_PROBE));

  shell::Builder builder;
  builder.plugin(shell::opener::plugin());
  builder.invoke_handler(shell_test::report_handler(reports, [](shell::Invoke& invoke) {
    const auto& cmd = invoke.command();
    if (cmd == "get_settings") {
      invoke.resolve_json_text(stored_settings);
    } else if (cmd == "check_client_updates") {
      invoke.resolve_json_text(outdated_report);
    } else if (cmd == "save_client_settings") {
      invoke.reject(long_error());
    } else if (cmd == "marker_shown" || cmd == "shot") {
      auto name = invoke.optional_arg<std::string>("name", shell::read_string);
      if (!name) reports.fail(name.error());
      // Answered once the screen shows it, so that the probe goes on only then.
      auto call = std::make_shared<shell::Invoke>(std::move(invoke));
      call->app().runtime().spawn_blocking([call, name = name->value_or("")] {
        if (call->command() == "marker_shown") {
          pixels_when_marker(true);
          return call->resolve(nullptr);
        }
        auto file = shots / fmt::format("webkit-{}x{}-{}.png", width, height, name);
        write_png(pixels_when_marker(false), file);
        call->resolve(nullptr);
        reports.record("shot_" + name, true, file.string());
      });
    } else {
      return false;
    }
    return true;
  }));
  builder.setup([](shell::AppHandle& app) -> std::expected<void, std::string> {
    handle = app;
    return {};
  });
  auto app = builder.build(std::move(context));
  if (!app) reports.fail(app.error());
  app->run();
}
