#pragma once

// The command permission set: which of the desktop framework's commands
// ("plugin:<module>|<command>") the page may call, from which window and
// from which kind of page, and the address scope of the opener.
//
// It is built from two things. The manifests are the framework's own
// definitions of its permissions, one per module: for every command an
// "allow-" and a "deny-" permission, a few further named permissions, and a
// default set. The statement is the program's: it names the permissions it
// grants, to the window "main" alone, for pages of the asset store only.
// Resolving the statement through the manifests gives the grant table that
// every plugin command is checked against.
//
// The program's own commands have no entry here: from a local page they are
// allowed in any window, and from any other page nothing is allowed at all.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::context {

// Where the calling page comes from: the asset store (local), or anywhere else.
enum class OriginKind { Local, Remote };

struct GrantEntry {
  OriginKind origin = OriginKind::Local;
  std::vector<std::string> windows;   // Window-label patterns ("*" is any run of characters).
  std::vector<std::string> webviews;  // Webview-label patterns; none here.
};

// A scope value of the opener: an address pattern.
struct ScopeValue {
  std::string url;
};

struct Scope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct Permission {
  std::string name;                // "allow-set-focus", "allow-default-urls", ...
  std::vector<std::string> allow;  // Commands it allows.
  std::vector<std::string> deny;   // Commands it denies.
  std::optional<Scope> scope;
};

struct PermissionManifest {
  std::vector<Permission> permissions;
  // Permission names: of this manifest ("allow-version"), or another's
  // default set ("core:app:default").
  std::vector<std::string> default_set;

  const Permission* find(std::string_view name) const;
};

struct PermissionStatement {
  std::string identifier;
  std::vector<std::string> windows;
  OriginKind origin = OriginKind::Local;
  std::vector<std::string> permissions;  // "core:default", "core:window:allow-close", ...
};

class PermissionSet {
 public:
  // Manifest key ("core:window", "opener", ...) to its manifest.
  std::map<std::string, PermissionManifest> manifests;
  // "plugin:<module>|<command>" to the entries that grant it.
  std::map<std::string, std::vector<GrantEntry>> grants;
  std::map<std::string, std::vector<GrantEntry>> denials;
  std::map<std::string, Scope> command_scopes;
  // Module ("opener") to its scope.
  std::map<std::string, Scope> module_scopes;

  // Whether the grants hold `command_key` exactly, with an entry whose window
  // pattern matches the calling window and whose origin kind is the page's,
  // and no denial does.
  bool allows(std::string_view command_key, std::string_view window_label, OriginKind origin) const;

  // Whether the module's scope lets `url` through: it matches an allowed
  // pattern and no denied one. A module without a scope allows nothing.
  bool scope_allows_url(std::string_view module, std::string_view url) const;
};

// The framework's manifests, as it defines them.
std::map<std::string, PermissionManifest> framework_permission_manifests();

// The program's one statement: the window "main", local pages only.
PermissionStatement main_window_statement();

// Resolves the statements through the manifests into grants and scopes. An
// unknown permission name is a programming error and is reported as such.
struct ResolvedPermissions {
  PermissionSet set;
  std::vector<std::string> unknown_permissions;
};
ResolvedPermissions resolve_permissions(std::map<std::string, PermissionManifest> manifests,
                                        const std::vector<PermissionStatement>& statements);

// The set the application context carries.
PermissionSet build_permission_set();

// A pattern in which "*" stands for any run of characters (none included);
// every other character stands for itself.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace tavrel::context
