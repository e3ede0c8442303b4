// Start at login on Linux: an XDG autostart entry.
//
// Desktop sessions start every "*.desktop" entry of the user's autostart
// folder ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart) at
// login. The entry is ours when it carries our identifier as its name; the
// user's session settings may switch it off with Hidden=true or
// X-GNOME-Autostart-enabled=false, which then counts as off.

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/os.h"

namespace tavrel::os {

namespace fs = std::filesystem;

namespace {

Result<fs::path> autostart_folder() {
  if (auto config = environment_variable("XDG_CONFIG_HOME"); config && !config->empty()) {
    fs::path folder(*config);
    // The base directory specification ignores relative values.
    if (folder.is_absolute())
      return folder / "autostart";
  }
  auto home = environment_variable("HOME");
  if (!home || home->empty())
    return make_error("the home folder is unknown (HOME is not set)");
  return fs::path(*home) / ".config" / "autostart";
}

bool has_control_character(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return true;
  }
  return false;
}

// One argument of an Exec line. Arguments holding a reserved character are
// quoted, and inside quotes the four characters " ` $ \ take a backslash.
// The Exec value is then a string value of the file, whose own escapes turn
// every backslash into two. A lone "%" would start a field code, so it is
// doubled.
Result<std::string> exec_argument(std::string_view argument) {
  if (has_control_character(argument))
    return make_error("the program's path holds a control character");
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote)
    out += '"';
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
      out += '\\';
    if (c == '%')
      out += '%';
    out += c;
  }
  if (quote)
    out += '"';
  std::string escaped;
  for (char c : out) {
    if (c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos)
    return {};
  size_t end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// Whether the entry is switched on: present, and not hidden or disabled by
// the session's settings in its [Desktop Entry] group.
bool entry_is_on(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  bool in_main_group = false;
  while (std::getline(lines, line)) {
    std::string trimmed = trim(line);
    if (trimmed.empty() || trimmed[0] == '#')
      continue;
    if (trimmed[0] == '[') {
      in_main_group = trimmed == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group)
      continue;
    auto equals = trimmed.find('=');
    if (equals == std::string::npos)
      continue;
    std::string key = trim(std::string_view(trimmed).substr(0, equals));
    std::string value = trim(std::string_view(trimmed).substr(equals + 1));
    if (key == "Hidden" && value == "true")
      return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false")
      return false;
  }
  return true;
}

class XdgAutostartEntry final : public StartAtLogin {
 public:
  explicit XdgAutostartEntry(StartAtLoginOptions options) : m_options(std::move(options)) {}

  Result<bool> is_enabled() override {
    TRY_ASSIGN(auto path, entry_path());
    std::error_code error;
    if (!fs::exists(path, error)) {
      if (error)
        return make_error(error.message());
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return make_error("the autostart entry cannot be read: " + last_error_text());
    std::ostringstream text;
    text << in.rdbuf();
    return entry_is_on(text.str());
  }

  Status enable() override {
    TRY_ASSIGN(auto path, entry_path());
    if (m_options.program.empty())
      return make_error("the program's own path is unknown");
    TRY_ASSIGN(std::string exec, exec_argument(m_options.program.string()));
    if (has_control_character(m_options.product_name))
      return make_error("the product name holds a control character");
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=" +
        m_options.product_name +
        "\n"
        "Comment=Starts " +
        m_options.product_name +
        " at login\n"
        "Exec=" +
        exec +
        "\n"
        "Terminal=false\n"
        "StartupNotify=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
      return make_error("the autostart folder cannot be created: " + error.message());
    // A whole new entry replaces the old one in one rename, so the session
    // never reads half an entry.
    fs::path temporary = path;
    temporary += ".tmp";
    fs::remove(temporary, error);
    TRY_ASSIGN(auto created, create_file_exclusively(temporary, text));
    if (created == NewFile::AlreadyExists)
      return make_error("the autostart entry is being written by someone else");
    fs::rename(temporary, path, error);
    if (error) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return make_error("the autostart entry cannot be written: " + error.message());
    }
    return Status::ok();
  }

  Status disable() override {
    TRY_ASSIGN(auto path, entry_path());
    std::error_code error;
    fs::remove(path, error);
    if (error)
      return make_error("the autostart entry cannot be removed: " + error.message());
    return Status::ok();
  }

 private:
  Result<fs::path> entry_path() const {
    TRY_ASSIGN(auto folder, autostart_folder());
    return folder / (m_options.identifier + ".desktop");
  }

  StartAtLoginOptions m_options;
};

}  // namespace

std::unique_ptr<StartAtLogin> create_start_at_login(StartAtLoginOptions options) {
  return std::make_unique<XdgAutostartEntry>(std::move(options));
}

}  // namespace tavrel::os
