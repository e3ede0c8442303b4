#pragma once

// The state directory: one folder for every file of the host and of the
// local server, published in FERNWICK_STATE_DIR so that the server inherits it.

#include <filesystem>

namespace tavrel {

inline constexpr const char* kStateDirVariable = "FERNWICK_STATE_DIR";

// Start-up: when FERNWICK_STATE_DIR is absent, sets it to "Tavrel Dazaze"
// under APPDATA, else under HOME, else under the current folder. A present
// value (even an empty one) is left unchanged. The folder is not created.
void fix_state_dir_variable();

// The state directory, worked out anew from the environment at each call.
// It never fails and does not create the folder.
std::filesystem::path state_dir();

}  // namespace tavrel
