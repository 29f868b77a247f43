/*
 * Builds the GTK app from a `Context`. It checks the required tables, starts GTK, moves the
 * builder's states, handler, setup and plugins into a `GtkApp`, then registers the app scheme and
 * refuses downloads. `GtkApp::run` then creates the configured windows, runs setup, drives the
 * main loop and ends the process with the loop's exit code.
 */
#include <cstdio>

#include <fmt/format.h>

#include "gtk/gtk_app.h"

namespace shell {
namespace {

void set_default_icon(const Icon& icon) {
  // The icon is used only when the RGBA buffer holds exactly width times height times 4 bytes (16
  // by 16 needs 1024); anything else leaves the default icon as it was.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
    return;
  auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                           static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
  // The pixbuf holds its own reference to the bytes, and GTK keeps the default icon, so both local
  // references can be dropped here.
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

}  // namespace

std::expected<App, std::string> Builder::build(Context context) {
  if (!context.grants) return std::unexpected("the context has no command grant table");
  if (!context.assets) return std::unexpected("the context has no asset table");
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  auto core = std::make_shared<detail::GtkApp>();
  core->self = core;
  core->main_thread = std::this_thread::get_id();
  core->context = std::move(context);
  core->states = std::move(states_);
  core->handler = std::move(handler_);
  core->setup = std::move(setup_);
  core->runtime_pool = std::make_unique<Runtime>();
  // Built-in plugins are added first, so a user plugin that reuses a built-in name is the one
  // reported as registered twice.
  std::vector<Plugin> all{detail::event_plugin(*core), detail::window_plugin(*core),
                          detail::app_plugin(*core), detail::path_plugin(*core),
                          detail::webview_plugin(*core)};
  for (auto& p : plugins_) all.push_back(std::move(p));
  for (auto& p : all) {
    auto name = p.name;
    // A duplicate name fails the whole build and drops the partly filled core.
    if (!core->plugins.emplace(name, std::move(p)).second) {
      return std::unexpected(fmt::format("plug-in `{}` is registered twice", name));
    }
  }
  if (core->context.default_window_icon) set_default_icon(*core->context.default_window_icon);
  detail::register_app_scheme(*core);
  detail::refuse_downloads();
  return App(std::move(core));
}

namespace detail {

void GtkApp::run() {
  for (const auto& window : context.config.windows) {
    if (!window.create) continue;
    // Windows with `create` false are skipped here; any window that fails to open ends the process
    // through `fatal`.
    if (auto created = create_window(window); !created) {
      fatal(fmt::format("failed to create window `{}`: {}", window.label, created.error()));
    }
  }
  if (setup) {
    auto app = handle();
    if (auto done = setup(app); !done) fatal(fmt::format("setup failed: {}", done.error()));
  }
  int code = run_loop();
  // `_Exit` neither flushes stdio nor runs exit handlers, so buffered output is written out first.
  std::fflush(stdout);
  std::fflush(stderr);
  // Work still running on the runtime (a download, a sleep) must not delay or outlive the exit.
  std::_Exit(code);
}

}  // namespace detail
}  // namespace shell
