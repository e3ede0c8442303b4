#include <mutex>

#include "platform/desktop.h"

namespace tavrel::desktop {

// The state that every copy of a Responder shares. The answered flag is an
// atomic exchange, so two threads racing to answer cannot both win.
struct Responder::Channel {
  Post post;
  Deliver deliver;
  std::atomic<bool> answered{false};

  ~Channel() {
    if (!answered.exchange(true) && post && deliver) {
      post([deliver = std::move(deliver)]() mutable {
        deliver(CommandAnswer::failure_text("The command ended without an answer."));
      });
    }
  }
};

Responder::Responder(Post post, Deliver deliver) : m_channel(std::make_shared<Channel>()) {
  m_channel->post = std::move(post);
  m_channel->deliver = std::move(deliver);
}

void Responder::answer(CommandAnswer answer) const {
  if (!m_channel || m_channel->answered.exchange(true))
    return;
  // The deliver function is copied rather than moved: the channel may still
  // be read by another copy of this responder on another thread.
  m_channel->post([deliver = m_channel->deliver, answer = std::move(answer)]() mutable {
    deliver(std::move(answer));
  });
}

bool Responder::is_answered() const {
  return m_channel && m_channel->answered.load();
}

}  // namespace tavrel::desktop
