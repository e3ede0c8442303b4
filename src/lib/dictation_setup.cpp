// DICTATION HOOK: the dictation module fills this in with its state (see
// prepare_dictation in setup.h). Until then setup has nothing to create for
// dictation, and the dictation commands are unknown names.

#include "src/lib/setup.h"

namespace tavrel {

void prepare_dictation(AppHandle&) {}

}  // namespace tavrel
