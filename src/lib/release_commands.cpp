// PLACEHOLDERS: the release check (src/updates) and the studio window
// (src/studio) take these over. Until then the commands that would fetch,
// open or show something answer "Not available yet.", and the two that
// answer null and change nothing already do just that.

#include "src/lib/pending_commands.h"

namespace tavrel {

void check_for_update_command(AppHandle&, desktop::Responder responder) {
  responder.reject_text(kNotAvailableYet);
}

void install_update_command(AppHandle&, desktop::Responder responder) {
  responder.reject_text(kNotAvailableYet);
}

void download_update_command(AppHandle&, desktop::Responder responder) {
  responder.resolve(nullptr);
}

void open_creation_studio_command(AppHandle&, const std::string&, const std::string&,
                                  desktop::Responder responder) {
  responder.reject_text(kNotAvailableYet);
}

void clear_pending_update_command(AppHandle&, desktop::Responder responder) {
  responder.resolve(nullptr);
}

void close_creation_studio_command(AppHandle&, const std::string&, desktop::Responder responder) {
  responder.reject_text(kNotAvailableYet);
}

}  // namespace tavrel
