#pragma once

// The compiled-in description of the application: identity, version, content
// security policy, development address and package information. Nothing in
// it is read from a file or the environment.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/asset_store.h"
#include "context/permission_set.h"
#include "platform/desktop.h"

namespace tavrel::context {

// The page's origin: the custom scheme that serves the asset store.
inline constexpr std::string_view kAppScheme = "tavrel";
inline constexpr std::string_view kAppOrigin = "tavrel://localhost";
inline constexpr std::string_view kAppStartUrl = "tavrel://localhost/";
inline constexpr std::string_view kDevUrl = "http://localhost:1420/";
inline constexpr std::string_view kDevOrigin = "http://localhost:1420";

struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  // major.minor.patch joined by "."; the text `app_version` answers.
  std::string to_core_text() const;
  static std::optional<SemanticVersion> parse(std::string_view text);
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Directive name to its sources, separated by single spaces, kept in the
// order of insertion (alphabetical).
class ContentSecurityPolicy {
 public:
  void insert(std::string directive, std::string sources);
  const std::string* find(std::string_view directive) const;
  std::string* find(std::string_view directive);
  const std::vector<std::pair<std::string, std::string>>& directives() const {
    return m_directives;
  }
  // "name sources; name sources; ..."
  std::string to_header_value() const;

 private:
  std::vector<std::pair<std::string, std::string>> m_directives;
};

struct AppConfig {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  ContentSecurityPolicy csp;
  bool global_script_api = true;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct AppContext {
  AppConfig config;
  std::shared_ptr<const AssetStore> assets;
  desktop::RgbaImage default_window_icon;
  PackageInfo package_info;
  // Which framework commands the main window's local page may call.
  PermissionSet permissions;
};

PackageInfo make_package_info();
ContentSecurityPolicy make_content_security_policy();
AppConfig make_app_config();

// Assembles the context around the store, which it then owns.
AppContext build_app_context(AssetStore store);

// The origins the main window may show: the app origin, and in development
// builds the front-end's dev server.
std::vector<std::string> app_origins();
// The address the main window opens.
std::string app_start_url();

}  // namespace tavrel::context
