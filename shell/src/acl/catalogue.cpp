/*
 * Builds the built-in permission manifests: one for each core plug-in, one for the opener, and an
 * umbrella "core" manifest. Each plug-in manifest gives every command its own allow and deny
 * permission and a "default" set, which resolve.cpp expands when a capability names "<manifest
 * key>:default". A command left out of a default set stays refused until a capability names its
 * allow permission directly, such as "core:window:allow-close". The opener manifest also carries a
 * scope-only permission holding the URLs that open_url admits by default.
 */
#include <algorithm>

#include "shell/acl_manifest.h"

namespace shell::acl {
namespace {

using Names = std::vector<std::string_view>;

// Only underscores change, with case left as is: "set_title" becomes "set-title", which gives the
// permissions "allow-set-title" and "deny-set-title".
std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  std::ranges::replace(suffix, '_', '-');
  return suffix;
}

// The identifier "default" is what resolve.cpp compares with the name after the last colon of a
// reference, so "core:window:default" selects this set; the second member is left empty.
PermissionSet default_set(std::vector<std::string> permissions) {
  return {"default", "", std::move(permissions)};
}

// Every command gets an "allow-" and a "deny-" permission naming it alone; the default set allows the
// commands of the first list, the second list holds the plug-in's other commands.
Manifest plugin_manifest(const Names& default_commands, const Names& other_commands) {
  // Permissions are built as {identifier, allowed commands, denied commands, scope}, the same
  // fields resolve.cpp reads, and none here has a scope.
  Manifest manifest;
  std::vector<std::string> defaults;
  // Returns the allow name so the caller can add it to the default set. map::emplace keeps the
  // first entry, so a command listed twice keeps one pair of permissions, but its allow name would
  // enter the default set twice.
  auto add = [&](std::string_view command) {
    const std::string allow = "allow-" + permission_suffix(command);
    const std::string deny = "deny-" + permission_suffix(command);
    manifest.permissions.emplace(allow, Permission{allow, {std::string(command)}, {}, std::nullopt});
    manifest.permissions.emplace(deny, Permission{deny, {}, {std::string(command)}, std::nullopt});
    return allow;
  };
  // The default set lists allow permissions only, in the order given. The deny permissions exist
  // only for capabilities that name them.
  for (const auto command : default_commands) defaults.push_back(add(command));
  // These commands get their permissions but stay out of the default set.
  for (const auto command : other_commands) add(command);
  manifest.default_set = default_set(std::move(defaults));
  return manifest;
}

Manifest core_manifest() {
  Manifest manifest;
  // Every member holds a colon, so the expander reads each one as a full reference into another
  // manifest. "core:default" therefore grants the default sets of all nine core plug-ins, while
  // "core" has no permissions of its own.
  manifest.default_set = default_set({"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"});
  return manifest;
}

// The first list is granted by "core:app:default". Commands such as "app_show" need
// "core:app:allow-app-show".
Manifest app_manifest() {
  return plugin_manifest({"version", "name", "toolkit_version", "identifier", "bundle_type",
                          "supports_multiple_windows", "register_listener", "remove_listener"},
                         {"app_show", "app_hide", "default_window_icon", "set_app_theme",
                          "set_dock_visibility", "fetch_data_store_identifiers", "remove_data_store"});
}

// Every event command is in the default set, so the list of other commands is empty. The same
// holds for image, menu, path, resources and tray.
Manifest event_manifest() { return plugin_manifest({"listen", "unlisten", "emit", "emit_to"}, {}); }

Manifest image_manifest() { return plugin_manifest({"new", "from_bytes", "from_path", "rgba", "size"}, {}); }

Manifest menu_manifest() {
  return plugin_manifest({"new",
                          "create_default",
                          "append",
                          "prepend",
                          "insert",
                          "remove",
                          "remove_at",
                          "items",
                          "get",
                          "popup",
                          "set_as_app_menu",
                          "set_as_window_menu",
                          "set_as_windows_menu_for_nsapp",
                          "set_as_help_menu_for_nsapp",
                          "text",
                          "set_text",
                          "is_enabled",
                          "set_enabled",
                          "set_accelerator",
                          "is_checked",
                          "set_checked",
                          "set_icon"},
                         {});
}

Manifest path_manifest() {
  return plugin_manifest(
      {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
      {});
}

Manifest resources_manifest() { return plugin_manifest({"close"}, {}); }

Manifest tray_manifest() {
  return plugin_manifest({"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                          "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                          "set_icon_with_as_template", "set_show_menu_on_left_click"},
                         {});
}

Manifest webview_manifest() {
  // Creating a web-view window is left out of the default set: an application grants it on purpose.
  return plugin_manifest({"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
                         {"create_webview_window", "create_webview", "webview_close", "webview_show",
                          "webview_hide", "set_webview_size", "set_webview_position", "set_webview_focus",
                          "set_webview_zoom", "set_webview_background_color", "set_webview_auto_resize",
                          "reparent", "clear_all_browsing_data", "print"});
}

Manifest window_manifest() {
  // The default set holds the queries; closing and the setters are left to grants of their own.
  return plugin_manifest({"get_all_windows",
                          "scale_factor",
                          "inner_position",
                          "outer_position",
                          "inner_size",
                          "outer_size",
                          "is_fullscreen",
                          "is_minimized",
                          "is_maximized",
                          "is_focused",
                          "is_decorated",
                          "is_resizable",
                          "is_maximizable",
                          "is_minimizable",
                          "is_closable",
                          "is_visible",
                          "is_enabled",
                          "is_always_on_top",
                          "title",
                          "current_monitor",
                          "primary_monitor",
                          "monitor_from_point",
                          "available_monitors",
                          "cursor_position",
                          "theme",
                          "activity_name",
                          "scene_identifier",
                          "internal_toggle_maximize"},
                         {"close",
                          "create",
                          "destroy",
                          "show",
                          "hide",
                          "center",
                          "maximize",
                          "unmaximize",
                          "minimize",
                          "unminimize",
                          "toggle_maximize",
                          "request_user_attention",
                          "start_dragging",
                          "start_resize_dragging",
                          "set_focus",
                          "set_focusable",
                          "set_title",
                          "set_size",
                          "set_min_size",
                          "set_max_size",
                          "set_size_constraints",
                          "set_position",
                          "set_fullscreen",
                          "set_simple_fullscreen",
                          "set_resizable",
                          "set_maximizable",
                          "set_minimizable",
                          "set_closable",
                          "set_enabled",
                          "set_decorations",
                          "set_shadow",
                          "set_effects",
                          "set_always_on_top",
                          "set_always_on_bottom",
                          "set_visible_on_all_workspaces",
                          "set_content_protected",
                          "set_skip_taskbar",
                          "set_icon",
                          "set_overlay_icon",
                          "set_progress_bar",
                          "set_badge_count",
                          "set_badge_label",
                          "set_theme",
                          "set_background_color",
                          "set_title_bar_style",
                          "set_cursor_grab",
                          "set_cursor_visible",
                          "set_cursor_icon",
                          "set_cursor_position",
                          "set_ignore_cursor_events"});
}

// open_path is left out of the default set. Both URL-opening and revealing need no further grant
// beyond the default.
Manifest opener_manifest() {
  Manifest manifest = plugin_manifest({"open_url", "reveal_item_in_dir"}, {"open_path"});
  ScopeEntry urls;
  // Each allow entry is an object whose "url" key holds a glob. The opener plug-in reads these
  // through the global scope "opener".
  for (const auto* url : {"mailto:*", "tel:*", "http://*", "https://*"}) urls.allow.push_back({{"url", url}});
  // This permission names no commands, so resolve.cpp merges its scope into the plug-in-wide scope
  // of "opener" and not into the scope of one command.
  manifest.permissions.emplace("allow-default-urls",
                               Permission{"allow-default-urls", {}, {}, std::move(urls)});
  // default_set was filled in by plugin_manifest, so the dereference has a value. The scope
  // permission is appended after the allow names.
  manifest.default_set->permissions.emplace_back("allow-default-urls");
  return manifest;
}

}  // namespace

// Keys beginning with "core:" name the plug-in without that prefix ("core:window" is plug-in
// "window"). Other keys, such as "opener", are the plug-in name itself.
ManifestMap plugin_manifests() {
  return {
      {"core", core_manifest()},
      {"core:app", app_manifest()},
      {"core:event", event_manifest()},
      {"core:image", image_manifest()},
      {"core:menu", menu_manifest()},
      {"core:path", path_manifest()},
      {"core:resources", resources_manifest()},
      {"core:tray", tray_manifest()},
      {"core:webview", webview_manifest()},
      {"core:window", window_manifest()},
      {"opener", opener_manifest()},
  };
}

}  // namespace shell::acl
