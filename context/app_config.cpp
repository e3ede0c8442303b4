/*
 * Builds the application's fixed settings and gathers them, with the asset store, a rendered icon
 * and the permission set, into one AppContext. build_app_context is where the parts meet: it calls
 * make_app_config, which takes its version text from make_package_info, so the number is written
 * in one place, and its policy from make_content_security_policy. That policy is a base:
 * build_html_csp extends a copy of it for an HTML page. The development build flag decides both
 * the allowed origins and the start address, which have to agree.
 */
#include "context/app_config.h"

#include <charconv>

#include "context/build_settings.h"
#include "context/icons.h"

namespace tavrel::context {

namespace {

std::optional<uint64_t> parse_number(std::string_view text) {
  // Semantic versions forbid leading zeros in their numbers.
  if (text.empty() || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

}  // namespace

std::string SemanticVersion::to_core_text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  // The build part has to be cut off before the dash is looked for, because it may hold dashes
  // itself. "1.2.3-rc.1+a-b" gives build "a-b", then pre-release "rc.1", then the core "1.2.3".
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos)
    return std::nullopt;
  auto major = parse_number(text.substr(0, first));
  auto minor = parse_number(text.substr(first + 1, second - first - 1));
  auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch)
    return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

void ContentSecurityPolicy::insert(std::string directive, std::string sources) {
  // Replacing in place keeps each directive name single and in its first position; browsers ignore
  // a repeated directive.
  if (auto* existing = find(directive)) {
    *existing = std::move(sources);
    return;
  }
  m_directives.emplace_back(std::move(directive), std::move(sources));
}

const std::string* ContentSecurityPolicy::find(std::string_view directive) const {
  for (const auto& [name, sources] : m_directives) {
    if (name == directive)
      return &sources;
  }
  return nullptr;
}

std::string* ContentSecurityPolicy::find(std::string_view directive) {
  // Casting const away is valid because this overload runs on a non-const object. The pointer
  // leads into m_directives, so an insert that adds a directive may invalidate it.
  return const_cast<std::string*>(std::as_const(*this).find(directive));
}

std::string ContentSecurityPolicy::to_header_value() const {
  std::string out;
  for (const auto& [name, sources] : m_directives) {
    if (!out.empty())
      out += "; ";
    out.append(name).append(" ").append(sources);
  }
  return out;
}

PackageInfo make_package_info() {
  return PackageInfo{"Tavrel Dazaze", SemanticVersion{1, 0, 6, "", ""}, "",
                     "Tavrel Dazaze desktop application", "quillmarsh-desktop"};
}

ContentSecurityPolicy make_content_security_policy() {
  ContentSecurityPolicy csp;
  // base-uri and form-action do not fall back to default-src, so leaving either out would lift its
  // restriction.
  csp.insert("base-uri", "'none'");
  csp.insert("connect-src",
             "'self' ipc: http://ipc.localhost http://127.0.0.1:* ws://127.0.0.1:* https://" +
                 std::string(build::kCloudHost));
  csp.insert("default-src", "'self'");
  csp.insert("font-src", "'self' data:");
  csp.insert("form-action", "'none'");
  csp.insert("frame-src", "'self' blob: data: http://127.0.0.1:*");
  csp.insert("img-src", "'self' data: blob:");
  csp.insert("object-src", "'none'");
  csp.insert("script-src", "'self'");
  csp.insert("style-src", "'self' 'unsafe-inline'");
  csp.insert("worker-src", "'self' blob:");
  return csp;
}

AppConfig make_app_config() {
  AppConfig config;
  config.product_name = "Tavrel Dazaze";
  config.main_binary_name = "tavrel-office";
  config.version = make_package_info().version.to_core_text();
  config.identifier = "com.kestrom.tavrel.dazaze";
  config.csp = make_content_security_policy();
  config.global_script_api = true;
  config.dev_url = std::string(kDevUrl);
  config.frontend_dist = std::string(build::kFrontendDist);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  return config;
}

AppContext build_app_context(AssetStore store) {
  AppContext context;
  context.config = make_app_config();
  // The store is held as shared and const, so copies of the context refer to one store.
  context.assets = std::make_shared<const AssetStore>(store);
  context.default_window_icon = render_program_icon(16);
  context.package_info = make_package_info();
  context.permissions = build_permission_set();
  return context;
}

std::vector<std::string> app_origins() {
  std::vector<std::string> origins = {std::string(kAppOrigin)};
  if (build::kDevBuild)
    origins.emplace_back(kDevOrigin);
  return origins;
}

std::string app_start_url() {
  return std::string(build::kDevBuild ? kDevUrl : kAppStartUrl);
}

}  // namespace tavrel::context
