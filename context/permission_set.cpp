/*
 * Turns named permissions into lookup tables and answers from them whether a command or an address
 * may pass. The module lists become manifests, and a resolver walks a statement's references
 * through those manifests, following default sets, until it reaches single permissions. These fill
 * the grants, the denials and the module scopes, which the two query methods then read without
 * changing. Resolution must be finished before the manifests are moved into the result, because
 * the resolver reads them by reference. Window labels and addresses are both compared by the glob
 * matcher at the end.
 */
#include "context/permission_set.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tavrel::context {

namespace {

// One module of the framework: every command it defines, the names of the
// permissions its default set holds, and its further named permissions.
struct ModuleDefinition {
  std::string key;
  std::vector<std::string> commands;
  std::vector<std::string> default_set;
  std::vector<Permission> extra_permissions;
};

// Command names use underscores and permission names hyphens, so "set_focus" is granted by
// "allow-set-focus". Only the permission name is converted: the grant key keeps the command's own
// spelling, "plugin:window|set_focus".
std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string allow_name(std::string_view command) {
  return "allow-" + hyphenated(command);
}

// A default set made of the "allow-" permission of each command.
std::vector<std::string> allow_all(const std::vector<std::string>& commands) {
  std::vector<std::string> names;
  names.reserve(commands.size());
  for (const auto& command : commands)
    names.push_back(allow_name(command));
  return names;
}

// Takes the first list by value, so the caller's list stays as it was. framework_modules depends
// on this: it passes app_defaults here and then again to allow_all for the same module.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Gives each command two permissions, one that allows it and one that denies it, so the 15
// commands of "core:app" make 30. The extra permissions come after them, and since find returns
// the first match, an extra with the name of a generated permission would never be found.
PermissionManifest make_manifest(const ModuleDefinition& module) {
  PermissionManifest manifest;
  for (const auto& command : module.commands) {
    manifest.permissions.push_back(Permission{allow_name(command), {command}, {}, std::nullopt});
    manifest.permissions.push_back(
        Permission{"deny-" + hyphenated(command), {}, {command}, std::nullopt});
  }
  for (const auto& extra : module.extra_permissions)
    manifest.permissions.push_back(extra);
  manifest.default_set = module.default_set;
  return manifest;
}

// "core:window" -> "window"; plugin modules keep their name.
std::string module_of_key(std::string_view key) {
  // The bare key "core" lacks the colon and comes back unchanged. The shortened name goes into the
  // command keys and the scope keys, while the manifests stay under the full key.
  constexpr std::string_view kCore = "core:";
  if (key.starts_with(kCore))
    return std::string(key.substr(kCore.size()));
  return std::string(key);
}

// Where a module has two lists, the "defaults" list is what its default set grants, and the
// "others" list only makes the commands known, so that a statement can name them. Moving a command
// from one list to the other therefore changes what "core:default" hands out. A module with a
// single list grants all of it by default.
std::vector<ModuleDefinition> framework_modules() {
  const std::vector<std::string> app_defaults = {
      "bundle_type",       "identifier",       "name",
      "register_listener", "remove_listener",  "supports_multiple_windows",
      "version",           "framework_version"};
  const std::vector<std::string> app_others = {
      "app_hide",          "app_show",      "default_window_icon", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"};
  const std::vector<std::string> event = {"emit", "emit_to", "listen", "unlisten"};
  const std::vector<std::string> image = {"from_bytes", "from_path", "new", "rgba", "size"};
  const std::vector<std::string> menu = {"append",
                                         "create_default",
                                         "get",
                                         "insert",
                                         "is_checked",
                                         "is_enabled",
                                         "items",
                                         "new",
                                         "popup",
                                         "prepend",
                                         "remove",
                                         "remove_at",
                                         "set_accelerator",
                                         "set_as_app_menu",
                                         "set_as_help_menu_for_nsapp",
                                         "set_as_window_menu",
                                         "set_as_windows_menu_for_nsapp",
                                         "set_checked",
                                         "set_enabled",
                                         "set_icon",
                                         "set_text",
                                         "text"};
  const std::vector<std::string> path = {"basename", "dirname",   "extname", "is_absolute",
                                         "join",     "normalize", "resolve", "resolve_directory"};
  const std::vector<std::string> resources = {"close"};
  const std::vector<std::string> tray = {"get_by_id",
                                         "new",
                                         "remove_by_id",
                                         "set_icon",
                                         "set_icon_as_template",
                                         "set_icon_with_as_template",
                                         "set_menu",
                                         "set_show_menu_on_left_click",
                                         "set_temp_dir_path",
                                         "set_title",
                                         "set_tooltip",
                                         "set_visible"};
  const std::vector<std::string> webview_defaults = {"get_all_webviews", "internal_toggle_devtools",
                                                     "webview_position", "webview_size"};
  const std::vector<std::string> webview_others = {"create_webview",
                                                   "create_webview_window",
                                                   "webview_close",
                                                   "webview_hide",
                                                   "webview_show",
                                                   "set_webview_position",
                                                   "set_webview_size",
                                                   "set_webview_focus",
                                                   "set_webview_zoom",
                                                   "set_webview_background_color",
                                                   "set_webview_auto_resize",
                                                   "reparent",
                                                   "print",
                                                   "clear_all_browsing_data"};
  const std::vector<std::string> window_defaults = {
      "activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"};
  // None of these comes with "core:default". main_window_statement names the first seven one by
  // one; the others get no grant from it, so allows refuses them, for example
  // "plugin:window|destroy".
  const std::vector<std::string> window_others = {"close",
                                                  "hide",
                                                  "minimize",
                                                  "set_focus",
                                                  "show",
                                                  "toggle_maximize",
                                                  "unminimize",
                                                  "center",
                                                  "create",
                                                  "destroy",
                                                  "maximize",
                                                  "unmaximize",
                                                  "request_user_attention",
                                                  "start_dragging",
                                                  "start_resize_dragging",
                                                  "set_title",
                                                  "set_size",
                                                  "set_min_size",
                                                  "set_max_size",
                                                  "set_size_constraints",
                                                  "set_position",
                                                  "set_decorations",
                                                  "set_shadow",
                                                  "set_always_on_top",
                                                  "set_always_on_bottom",
                                                  "set_fullscreen",
                                                  "set_simple_fullscreen",
                                                  "set_theme",
                                                  "set_icon",
                                                  "set_resizable",
                                                  "set_maximizable",
                                                  "set_minimizable",
                                                  "set_closable",
                                                  "set_enabled",
                                                  "set_focusable",
                                                  "set_skip_taskbar",
                                                  "set_content_protected",
                                                  "set_visible_on_all_workspaces",
                                                  "set_cursor_grab",
                                                  "set_cursor_visible",
                                                  "set_cursor_icon",
                                                  "set_cursor_position",
                                                  "set_ignore_cursor_events",
                                                  "set_progress_bar",
                                                  "set_badge_count",
                                                  "set_overlay_icon",
                                                  "set_title_bar_style",
                                                  "set_effects",
                                                  "set_background_color"};
  const std::vector<std::string> autostart = {"disable", "enable", "is_enabled"};
  const std::vector<std::string> dialog = {"message", "open", "save"};

  // Carries a scope and no commands, so by itself it grants no call. It takes effect beside
  // "allow-open-url" in the opener's default set: that one yields the grant, this one the address
  // patterns that scope_allows_url reads. The second, empty list of the scope is its denied
  // patterns.
  Permission default_urls{"allow-default-urls",
                          {},
                          {},
                          Scope{{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}, {}}};

  // The "core" entry has no commands of its own. Its default set refers to the default sets of
  // other modules, and the colon in those names is what sends the resolver to another manifest. In
  // "opener", open_path is defined but left out of the default set.
  return {
      {"core",
       {},
       {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
        "core:path:default", "core:resources:default", "core:tray:default", "core:webview:default",
        "core:window:default"},
       {}},
      {"core:app", joined(app_defaults, app_others), allow_all(app_defaults), {}},
      {"core:event", event, allow_all(event), {}},
      {"core:image", image, allow_all(image), {}},
      {"core:menu", menu, allow_all(menu), {}},
      {"core:path", path, allow_all(path), {}},
      {"core:resources", resources, allow_all(resources), {}},
      {"core:tray", tray, allow_all(tray), {}},
      {"core:webview", joined(webview_defaults, webview_others), allow_all(webview_defaults), {}},
      {"core:window", joined(window_defaults, window_others), allow_all(window_defaults), {}},
      {"autostart", autostart, allow_all(autostart), {}},
      {"dialog", dialog, allow_all(dialog), {}},
      {"opener",
       {"open_url", "reveal_item_in_dir", "open_path"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"},
       {default_urls}},
  };
}

// Splits "core:window:allow-close" into the manifest key "core:window" and
// the name "allow-close": the longest manifest key that the reference starts
// with, followed by ":".
std::optional<std::pair<std::string, std::string>> split_reference(
    const std::map<std::string, PermissionManifest>& manifests, std::string_view reference) {
  // The longest key must win because "core" is itself a key: "core:window:allow-close" also starts
  // with "core:", and that split would look for a permission "window:allow-close" in the wrong
  // manifest. The size test demands at least one character after the colon and keeps the index in
  // range. With no matching key the result is empty.
  std::optional<std::pair<std::string, std::string>> best;
  for (const auto& [key, manifest] : manifests) {
    if (reference.size() > key.size() + 1 && reference.starts_with(key) &&
        reference[key.size()] == ':') {
      if (!best || key.size() > best->first.size())
        best = std::make_pair(key, std::string(reference.substr(key.size() + 1)));
    }
  }
  return best;
}

// Works for one statement and writes into a result shared by all of them. It holds references
// only, so the manifests, the statement and the result must outlive it.
struct Resolver {
  const std::map<std::string, PermissionManifest>& manifests;
  const PermissionStatement& statement;
  ResolvedPermissions& out;
  // The "key:name" pairs already handled for this statement. They end the recursion if default
  // sets refer to each other in a circle, and they keep a permission reached by two routes from
  // adding its denials or scope values twice.
  std::set<std::string> visited;

  void add_grant(const std::string& module, const std::string& command) {
    // The module is part of the key because modules share command names: menu, window and
    // autostart all define is_enabled. The first access creates an empty list.
    auto& entries = out.set.grants["plugin:" + module + "|" + command];
    // One entry per statement, however many of its permissions name the command.
    for (const auto& entry : entries) {
      // Windows are compared as whole lists, order included, so the same labels in another order
      // make a second entry, which changes no answer of allows. A later statement with equal
      // windows and origin adds nothing for the command.
      if (entry.windows == statement.windows && entry.origin == statement.origin)
        return;
    }
    entries.push_back(GrantEntry{statement.origin, statement.windows, {}});
  }

  // No check for equal entries here, unlike add_grant: allows stops at the first denial that
  // matches, so a repeated one has no effect on the answer.
  void add_denial(const std::string& module, const std::string& command) {
    out.set.denials["plugin:" + module + "|" + command].push_back(
        GrantEntry{statement.origin, statement.windows, {}});
  }

  // Values from different permissions and statements gather under one module name. The statement's
  // windows and origin are not stored with them, which is why scope_allows_url asks for neither.
  void add_scope(const std::string& module, const Scope& scope) {
    Scope& target = out.set.module_scopes[module];
    target.allow.insert(target.allow.end(), scope.allow.begin(), scope.allow.end());
    target.deny.insert(target.deny.end(), scope.deny.begin(), scope.deny.end());
  }

  void resolve_named(const std::string& key, const std::string& name) {
    if (!visited.insert(key + ":" + name).second)
      return;
    // The lookup with at would throw on an absent key, but the key comes either from
    // split_reference, which returns only keys of this map, or from the call that is expanding its
    // own default set.
    const PermissionManifest& manifest = manifests.at(key);
    const std::string module = module_of_key(key);
    // Handled before find, since "default" is not an entry in the permission list but stands for
    // the whole default set.
    if (name == "default") {
      for (const auto& entry : manifest.default_set) {
        // A colon marks a full reference into some manifest, and a plain name belongs to this one.
        // So "core:default" leads to "core:app:default", whose entry "allow-version" resolves
        // under "core:app" and ends as the grant "plugin:app|version".
        if (entry.find(':') != std::string::npos)
          resolve_reference(entry);
        else
          resolve_named(key, entry);
      }
      return;
    }
    const Permission* permission = manifest.find(name);
    // An unknown name is recorded and resolution goes on, so one pass collects all of them and the
    // valid permissions still take effect.
    if (!permission) {
      out.unknown_permissions.push_back(key + ":" + name);
      return;
    }
    for (const auto& command : permission->allow)
      add_grant(module, command);
    for (const auto& command : permission->deny)
      add_denial(module, command);
    if (permission->scope)
      add_scope(module, *permission->scope);
  }

  void resolve_reference(const std::string& reference) {
    auto split = split_reference(manifests, reference);
    if (!split) {
      out.unknown_permissions.push_back(reference);
      return;
    }
    resolve_named(split->first, split->second);
  }
};

// An empty pattern list matches nothing, so an entry without windows applies to no window; one
// meant for all of them needs "*".
bool matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, text); });
}

bool entry_matches(const GrantEntry& entry, std::string_view window_label, OriginKind origin) {
  return entry.origin == origin && matches_any(entry.windows, window_label);
}

}  // namespace

// The pointer leads into the permissions vector and is valid only until that vector changes or is
// destroyed. Null means that no permission has exactly this name.
const Permission* PermissionManifest::find(std::string_view name) const {
  for (const auto& permission : permissions) {
    if (permission.name == name)
      return &permission;
  }
  return nullptr;
}

// Denials are read first, so a matching one wins over any grant, but it counts only for its own
// windows and origin. A command with no grant is refused. With the program's statement,
// "plugin:window|close" passes for "main" on a local page and fails for a remote page or another
// label.
bool PermissionSet::allows(std::string_view command_key, std::string_view window_label,
                           OriginKind origin) const {
  const std::string key(command_key);
  if (auto denied = denials.find(key); denied != denials.end()) {
    for (const auto& entry : denied->second) {
      if (entry_matches(entry, window_label, origin))
        return false;
    }
  }
  auto granted = grants.find(key);
  if (granted == grants.end())
    return false;
  return std::any_of(granted->second.begin(), granted->second.end(), [&](const GrantEntry& entry) {
    return entry_matches(entry, window_label, origin);
  });
}

// Denied patterns are tested before allowed ones, so a value in both lists is refused. The address
// is compared as plain text, byte by byte and without parsing: "tel:123" matches "tel:*", while a
// scheme written in capitals matches none of the default patterns.
bool PermissionSet::scope_allows_url(std::string_view module, std::string_view url) const {
  auto scope = module_scopes.find(std::string(module));
  if (scope == module_scopes.end())
    return false;
  auto matches = [&](const ScopeValue& value) { return glob_matches(value.url, url); };
  if (std::any_of(scope->second.deny.begin(), scope->second.deny.end(), matches))
    return false;
  return std::any_of(scope->second.allow.begin(), scope->second.allow.end(), matches);
}

std::map<std::string, PermissionManifest> framework_permission_manifests() {
  std::map<std::string, PermissionManifest> manifests;
  // emplace keeps the first entry for a key, so a second module with the same key would be dropped
  // without notice.
  for (const auto& module : framework_modules())
    manifests.emplace(module.key, make_manifest(module));
  return manifests;
}

// The window permissions named here add the commands that the window module's default set leaves
// out. A further window command needs its "allow-" name in this list, spelled with hyphens.
PermissionStatement main_window_statement() {
  return PermissionStatement{
      "main-window",
      {"main"},
      OriginKind::Local,
      {"core:default", "autostart:default", "dialog:default", "opener:default",
       "core:window:allow-close", "core:window:allow-hide", "core:window:allow-minimize",
       "core:window:allow-set-focus", "core:window:allow-show", "core:window:allow-toggle-maximize",
       "core:window:allow-unminimize"}};
}

ResolvedPermissions resolve_permissions(std::map<std::string, PermissionManifest> manifests,
                                        const std::vector<PermissionStatement>& statements) {
  ResolvedPermissions out;
  for (const auto& statement : statements) {
    // A new resolver for each statement starts with an empty visited set. With a shared one, a
    // permission already resolved for one statement would be skipped for the next, whose windows
    // would then get no grant.
    Resolver resolver{manifests, statement, out, {}};
    for (const auto& reference : statement.permissions)
      resolver.resolve_reference(reference);
  }
  // Must stay after the loop: the resolvers read this map by reference, and moving it earlier
  // would leave them with no manifests to rely on.
  out.set.manifests = std::move(manifests);
  return out;
}

PermissionSet build_permission_set() {
  return resolve_permissions(framework_permission_manifests(), {main_window_statement()}).set;
}

// Both arguments must match from end to end, so "main" does not match "main-2". For "a*bc" and
// "abbc", the star first takes nothing and "b" matches; "c" then fails against the second "b", the
// star takes one character, and "bc" matches the rest.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy match with one back-tracking point: the last "*" seen.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison. Otherwise a "*" in the text would use up
    // the pattern's star as an ordinary character, and it could no longer stand for a longer run.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the pattern restarts just behind
      // it. Earlier stars need no second try, because the last one can absorb whatever they would
      // have taken.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Stars left over when the text ends stand for empty runs, so "tel:*" matches "tel:" alone.
  // Anything else left in the pattern means no match, and an empty pattern matches only empty
  // text.
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

}  // namespace tavrel::context
