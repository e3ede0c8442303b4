#pragma once

// The smallest host for tests: the fake desktop, an application context
// without a front-end, and no managed states until a test adds them.

#include "context/app_config.h"
#include "src/lib/app_state.h"
#include "src/tests/fake_desktop.h"

namespace tavrel::testing {

// The program's context over an empty asset store.
inline context::AppContext app_context_without_assets() {
  return context::build_app_context(context::AssetStore({}, nullptr, {}, {}));
}

struct BareApp {
  FakeDesktop desktop;
  context::AppContext context = app_context_without_assets();
  // The states come last, so that they go first: whatever a test makes
  // them hold ends while the desktop and the context are still there. The
  // handle only binds them here; nothing reads it before they are built.
  AppHandle app{desktop, states, context};
  ManagedStates states;
};

}  // namespace tavrel::testing
