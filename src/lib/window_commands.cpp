/*
 * Both functions post their window work to the event loop. A folder dialog's outcome passes from
 * the loop's callback through a shared FolderChoice to a runtime task, which answers the page; a
 * drag reports only through its return value.
 */
#include "src/lib/window_commands.h"

#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

namespace {

// The one answer of a folder dialog. When the dialog's completion is dropped
// without being called (the dialog went away without a response), the
// answer is null, the same as a cancel.
class FolderChoice {
 public:
  FolderChoice(AsyncRuntime& runtime, desktop::Responder responder)
      : m_runtime(runtime), m_responder(std::move(responder)) {}
  FolderChoice(const FolderChoice&) = delete;
  FolderChoice& operator=(const FolderChoice&) = delete;
  ~FolderChoice() {
    if (!m_delivered)
      m_responder.resolve(nullptr);
  }

  void deliver(std::optional<std::vector<std::string>> chosen) {
    // Set first, so that the destructor, which runs once the last shared copy goes, does not
    // answer a second time.
    m_delivered = true;
    desktop::Json answer = nullptr;
    // No value, an empty list and an empty first path all give null; a list of "/a" and "/b" gives
    // "/a".
    if (chosen && !chosen->empty() && !chosen->front().empty())
      answer = chosen->front();
    m_runtime.spawn(
        [responder = m_responder, answer = std::move(answer)] { responder.resolve(answer); });
  }

 private:
  AsyncRuntime& m_runtime;
  desktop::Responder m_responder;
  bool m_delivered = false;
};

}  // namespace

bool start_window_drag(desktop::Desktop& desktop, const std::string& window_label) {
  if (!desktop.find_window(window_label))
    return false;
  desktop.post([&desktop, window_label] {
    // Looked up again by label, because the window may be gone by the time the loop runs this.
    if (desktop::Window* window = desktop.find_window(window_label))
      (void)window->start_move_drag();
  });
  return true;
}

void pick_folder(desktop::Desktop& desktop, AsyncRuntime& runtime, desktop::Responder responder) {
  auto choice = std::make_shared<FolderChoice>(runtime, std::move(responder));
  desktop.post([&desktop, choice]() mutable {
    desktop::FileDialogOptions options;
    options.target = desktop::FileDialogTarget::Folder;
    options.selection = desktop::FileDialogSelection::One;
    desktop.show_file_dialog(options, [choice](std::optional<std::vector<std::string>> chosen) {
      choice->deliver(std::move(chosen));
    });
  });
}

}  // namespace tavrel
