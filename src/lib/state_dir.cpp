#include "src/lib/state_dir.h"

#include "platform/os.h"

namespace tavrel {

void fix_state_dir_variable() {
  if (os::environment_variable_presence(kStateDirVariable) != os::VariablePresence::Absent)
    return;
  std::filesystem::path base = ".";
  if (auto appdata = os::environment_variable("APPDATA"))
    base = *appdata;
  else if (auto home = os::environment_variable("HOME"))
    base = *home;
  os::set_environment_variable(kStateDirVariable, (base / "Tavrel Dazaze").string());
}

std::filesystem::path state_dir() {
  if (auto value = os::environment_variable(kStateDirVariable))
    return *value;
  if (auto appdata = os::environment_variable("APPDATA"))
    return std::filesystem::path(*appdata) / "fernwick";
  if (auto home = os::environment_variable("HOME")) {
    if (home->empty())
      return std::filesystem::path(".config") / "fernwick";
    return std::filesystem::path(*home) / ".config" / "fernwick";
  }
  return std::filesystem::path(".") / ".config" / "fernwick";
}

}  // namespace tavrel
