/*
 * Checks the order of events, the stop decisions and the exit code that an ExitSequence yields.
 * Table cases are lists of steps that play() feeds to a fresh sequence, writing listener events
 * and accepted requests into one list, so their relative order is compared too. A last test runs
 * the sequence with no listener.
 */
#include "platform/exit_sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrel::desktop {
namespace {

// Plays a run through the sequence as a back-end does: every request that
// the sequence lets through stops the loop (recorded as "stop <code>"), and
// the loop's end, or a session that ends, finishes it.
struct Step {
  enum Kind { Request, Finish } kind;
  // Read for Request steps only; a Finish step leaves it at 0.
  int code = 0;
};

std::vector<std::string> play(const std::vector<Step>& steps, int& returned) {
  std::vector<std::string> heard;
  ExitSequence exit;
  // The listener appends to the same vector as the loop below, which is what lets a case show that
  // ExitRequested comes before its stop.
  exit.start([&heard](RunEvent event) {
    heard.emplace_back(event == RunEvent::ExitRequested ? "ExitRequested" : "Exit");
  });
  for (const Step& step : steps) {
    if (step.kind == Step::Request) {
      // With requests 3 and 0 and then a finish, the first is expected to return true and add
      // "stop 3"; the second returns false and adds nothing, so the list goes straight on to
      // "Exit".
      if (exit.request(step.code))
        heard.push_back("stop " + std::to_string(step.code));
    } else {
      exit.finish();
    }
  }
  returned = exit.exit_code();
  return heard;
}

TEST(ExitSequence, FirstRequestWinsAndEachEventIsToldOnce) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> heard;
    int returned;
  };
  const Case cases[] = {
      {"the tray's Quit, then the loop ends",
       {{Step::Request, 0}, {Step::Finish}},
       {"ExitRequested", "stop 0", "Exit"},
       0},
      {"a second request under way keeps the first code",
       {{Step::Request, 3}, {Step::Request, 0}, {Step::Finish}},
       {"ExitRequested", "stop 3", "Exit"},
       3},
      {"a session that ends reports Exit before the loop ends, and only then",
       {{Step::Request, 0}, {Step::Finish}, {Step::Finish}},
       {"ExitRequested", "stop 0", "Exit"},
       0},
      {"a loop that ends with no request still tells Exit", {{Step::Finish}}, {"Exit"}, 0},
      {"signals after the first one",
       {{Step::Request, 0}, {Step::Request, 0}, {Step::Request, 0}, {Step::Finish}},
       {"ExitRequested", "stop 0", "Exit"},
       0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a value that play() failed to write would show up in the second
    // check.
    int returned = -1;
    EXPECT_EQ(play(c.steps, returned), c.heard) << c.name;
    EXPECT_EQ(returned, c.returned) << c.name;
  }
}

TEST(ExitSequence, WithoutAListenerTheCodeIsStillKept) {
  ExitSequence exit;
  exit.start(nullptr);
  EXPECT_TRUE(exit.request(7));
  // The refused request must also leave the stored 7 alone, which the last check confirms after
  // finish().
  EXPECT_FALSE(exit.request(1));
  exit.finish();
  EXPECT_EQ(exit.exit_code(), 7);
}

}  // namespace
}  // namespace tavrel::desktop
