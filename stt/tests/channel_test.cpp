/*
 * Checks the message channel and the one-shot reply, mainly how each side learns that the other
 * has gone. Senders can be copied and moved between threads, and the channel stays open while one
 * of them lives.
 */
#include <gtest/gtest.h>

#include <thread>

#include "stt/src/lib/channel.h"

namespace tavrel::stt {
namespace {

TEST(Channel, DeliversInOrderAndClosesWhenEverySenderHasGone) {
  auto [sender, receiver] = make_channel<int>();
  Sender<int> second = sender;
  EXPECT_TRUE(sender.send(1));
  EXPECT_TRUE(second.send(2));
  { Sender<int> gone = std::move(sender); }
  // Both messages are still delivered although the first sender has already gone.
  EXPECT_EQ(receiver.receive(), 1);
  EXPECT_EQ(receiver.receive(), 2);
  std::thread last([s = std::move(second)]() mutable { Sender<int> dropped = std::move(s); });
  last.join();
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, SendFailsOnceTheReceiverHasGone) {
  auto [sender, receiver] = make_channel<int>();
  receiver.close();
  EXPECT_FALSE(sender.send(1));
}

TEST(OneShot, ReportsAnswerCloseAndTimeOut) {
  {
    auto [reply, answer] = make_one_shot<int>();
    std::thread([r = std::move(reply)]() mutable { r.send(7); }).join();
    EXPECT_EQ(answer.wait(), 7);
  }
  {
    auto [reply, answer] = make_one_shot<int>();
    { auto dropped = std::move(reply); }
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(10)), ReplyWait::Closed);
  }
  {
    auto [reply, answer] = make_one_shot<int>();
    // A time-out does not use up the reply: the answer sent afterwards is still reported.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(10)), ReplyWait::TimedOut);
    reply.send(1);
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(10)), ReplyWait::Answered);
  }
}

}  // namespace
}  // namespace tavrel::stt
