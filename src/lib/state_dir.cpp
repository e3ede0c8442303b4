/*
 * Settles which directory holds the program's state, with an environment variable as the shared
 * source. fix_state_dir_variable has to run before the first state_dir call, since the two fall
 * back to different folder names.
 */
#include "src/lib/state_dir.h"

#include "platform/os.h"

namespace tavrel {

void fix_state_dir_variable() {
  // Any presence other than Absent leaves the variable untouched.
  if (os::environment_variable_presence(kStateDirVariable) != os::VariablePresence::Absent)
    return;
  std::filesystem::path base = ".";
  if (auto appdata = os::environment_variable("APPDATA"))
    base = os::path_from_utf8(*appdata);
  else if (auto home = os::environment_variable("HOME"))
    base = os::path_from_utf8(*home);
  // With HOME=/home/u and no APPDATA, this sets "/home/u/Tavrel Dazaze".
  os::set_environment_variable(kStateDirVariable, os::path_to_utf8(base / "Tavrel Dazaze"));
}

std::filesystem::path state_dir() {
  // The variables are UTF-8 text here (UTF-16 in the system on Windows).
  if (auto value = os::environment_variable(kStateDirVariable))
    return os::path_from_utf8(*value);
  // Reached only when the variable yields no text; HOME=/home/u then gives
  // /home/u/.config/fernwick.
  if (auto appdata = os::environment_variable("APPDATA"))
    return os::path_from_utf8(*appdata) / "fernwick";
  if (auto home = os::environment_variable("HOME")) {
    if (home->empty())
      return std::filesystem::path(".config") / "fernwick";
    return os::path_from_utf8(*home) / ".config" / "fernwick";
  }
  return std::filesystem::path(".") / ".config" / "fernwick";
}

}  // namespace tavrel
