// A long dictation on a real microphone: PortAudio's default input, which
// scripts/test points at the monitor of a PulseAudio null sink. A two-minute
// tone is played into the sink while the worker records and the level is
// polled as the composer polls it. Every second of the tone must be in the
// recording, and no level poll may wait on the capture.
//
// It runs for two minutes, so it is a test program of its own that CTest
// starts first and runs beside the others.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include "src/lib/dictation_commands.h"
#include "stt/src/lib/model_files.h"
#include "stt/src/lib/recording.h"
#include "stt/tools/model_writer.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempFolder;

int run(const std::string& command) {
  return std::system(command.c_str());
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

long voluntary_switches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

Clock::duration thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                     std::chrono::nanoseconds(now.tv_nsec));
}

struct PollFigures {
  size_t polls = 0;
  size_t waited = 0;
  Clock::duration worst_cpu{};
  Clock::duration worst_wall{};
  Clock::duration wall_999{};
};

TEST(LongRecording, KeepsEverySecondOfTwoMinutesAndTheLevelNeverWaits) {
  const char* sink = std::getenv("TAVREL_TEST_MIC_SINK");
  if (!sink || !*sink)
    GTEST_SKIP() << "TAVREL_TEST_MIC_SINK is not set: there is no PulseAudio null sink to play "
                    "into (scripts/test starts one and sets it)";
  constexpr double kToneSeconds = 120.0;

  TempFolder dir;
  const auto tone = dir / "tone.wav";
  ASSERT_EQ(run("sox -q -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth " +
                std::to_string(static_cast<int>(kToneSeconds)) + " sine 440 vol 0.5"),
            0);
  const auto model = dir / "tiny.bin";
  ASSERT_EQ(tools::write_model(model, tools::ModelRecipe{}), "");
  ModelDescription description{"http://127.0.0.1:9/unused", std::filesystem::file_size(model),
                               sha256_file_hex(model).value()};
  std::shared_ptr<VoiceInput> voice = create_voice_input(dir / "models", description);
  std::filesystem::create_directories(voice->model_path.parent_path());
  std::filesystem::copy_file(model, voice->model_path);
  ASSERT_TRUE(verify_model_task(*voice).is_ok());

  Status started = start_recording(*voice);
  ASSERT_TRUE(started.is_ok()) << started.error();
  const auto began = Clock::now();

  // The composer's poll, through the level command, ten times as often. A
  // poll that waits for the capture sleeps on a lock: the thread then makes
  // a voluntary context switch, which the kernel counts. A busy machine may
  // preempt a poll (an involuntary switch), which says nothing about the
  // capture, so the bound is on the poll's voluntary waits alone.
  std::atomic<bool> polling{true};
  auto poll = std::async(std::launch::async, [&] {
    PollFigures figures;
    std::vector<Clock::duration> walls;
    while (polling.load()) {
      const long waits_before = voluntary_switches();
      const Clock::duration cpu_before = thread_cpu_time();
      const auto at = Clock::now();
      DictationAnswer level = dictation_level(*voice);
      const auto wall = Clock::now() - at;
      const Clock::duration cpu = thread_cpu_time() - cpu_before;
      if (voluntary_switches() != waits_before)
        ++figures.waited;
      figures.worst_cpu = std::max(figures.worst_cpu, cpu);
      figures.worst_wall = std::max(figures.worst_wall, wall);
      walls.push_back(wall);
      EXPECT_TRUE(level.is_ok());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    figures.polls = walls.size();
    if (!walls.empty()) {
      std::sort(walls.begin(), walls.end());
      figures.wall_999 = walls[walls.size() * 999 / 1000];
    }
    return figures;
  });

  ASSERT_EQ(run(std::string("paplay -d '") + sink + "' '" + tone.string() + "'"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  polling = false;
  const PollFigures level = poll.get();

  auto [reply, answer] = make_one_shot<Result<RecordedAudio>>();
  ASSERT_TRUE(voice->worker_commands.send(StopCommand{std::move(reply)}));
  Result<RecordedAudio> recorded = std::move(*answer.wait());
  const double elapsed = seconds(Clock::now() - began);
  ASSERT_TRUE(recorded.is_ok()) << recorded.error();
  const RecordedAudio& audio = recorded.value();
  ASSERT_GT(audio.sample_rate, 0u);

  // Against the wall clock: the stream delivered a frame for every frame of
  // time it ran.
  const double captured = static_cast<double>(audio.samples.size()) / audio.sample_rate;
  EXPECT_GE(captured, 0.99 * elapsed) << audio.samples.size() << " samples at "
                                      << audio.sample_rate << " Hz in " << elapsed << " s";
  EXPECT_LE(captured, elapsed + 1.0);

  // Against the source: 10 ms pieces that carry the tone (its RMS is about
  // 0.35; silence is 0) add up to the tone's length.
  const size_t piece = audio.sample_rate / 100;
  size_t loud_pieces = 0;
  for (size_t at = 0; at + piece <= audio.samples.size(); at += piece) {
    double sum = 0.0;
    for (size_t i = at; i < at + piece; ++i)
      sum += static_cast<double>(audio.samples[i]) * audio.samples[i];
    if (std::sqrt(sum / piece) > 0.1)
      ++loud_pieces;
  }
  const double tone_kept = loud_pieces / 100.0;
  EXPECT_GE(tone_kept, 0.99 * kToneSeconds) << "seconds of tone in the recording";
  EXPECT_LE(tone_kept, kToneSeconds + 1.0);

  // The level never waited on the capture. A poll can still be switched out
  // now and then by the rest of a busy machine (a page of the log, the
  // allocator's lock held by another thread), so a handful in a thousand is
  // allowed; the old capture made thousands of polls sleep on its lock. How
  // long a poll takes, on the wall clock or on the processor (a loaded
  // machine's cache misses and page faults land there too), is the
  // benchmark's figure, not a test: it is printed.
  EXPECT_GT(level.polls, 1000u);
  EXPECT_LE(level.waited, level.polls / 1000) << "polls that slept";
  std::cout << "level polls: " << level.polls << ", slept " << level.waited
            << ", 99.9th percentile " << seconds(level.wall_999) * 1e3 << " ms, worst "
            << seconds(level.worst_wall) * 1e3 << " ms, worst processor time "
            << seconds(level.worst_cpu) * 1e3 << " ms\n";
}

}  // namespace
}  // namespace tavrel::stt
