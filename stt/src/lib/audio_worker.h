#pragma once

// The audio worker: one thread that owns the microphone and serves Start,
// Stop and Cancel one at a time, in the order they arrive. It is the only
// writer of the recording flag and of the level source.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "audio_host.h"
#include "capture.h"
#include "channel.h"
#include "guarded.h"
#include "platform/result.h"

namespace tavrel::stt {

struct RecordedAudio {
  std::vector<float> samples;
  uint32_t sample_rate = 0;
};

// Acknowledgement of a Cancel; it carries nothing.
struct CancelAcknowledged {};

struct StartCommand {
  OneShotSender<Status> reply;
};
struct StopCommand {
  OneShotSender<Result<RecordedAudio>> reply;
};
struct CancelCommand {
  OneShotSender<CancelAcknowledged> reply;
};
using WorkerCommand = std::variant<StartCommand, StopCommand, CancelCommand>;

using RecordingFlag = Guarded<bool>;

// What to do when a recording reaches its length limit: the capture stops
// there, and whoever shows the recording must be told that it has ended. It
// runs once per recording, on the audio library's thread, right after the
// last block that was kept; the host posts an event to the page from it.
using RecordingLimitHook = Guarded<std::function<void()>>;

// The host event that tells the page a recording has ended by itself at its
// length limit; the page then ends it as a stop would, to get its text.
inline constexpr std::string_view RECORDING_ENDED_EVENT = "dictation-recording-ended";

// The worker's texts that reach the page unchanged.
namespace worker_text {
inline constexpr std::string_view kAlreadyRecording = "Dictation is already recording.";
inline constexpr std::string_view kNoMicrophone =
    "No microphone is available. Check your sound settings.";
inline constexpr std::string_view kOpenFailedPrefix = "Could not open the microphone: ";
inline constexpr std::string_view kZeroSampleRate = "The device reported a sample rate of 0 Hz.";
inline constexpr std::string_view kUnsupportedFormatPrefix =
    "Unsupported microphone sample format: ";
inline constexpr std::string_view kCreateFailedPrefix = "Could not create microphone stream: ";
inline constexpr std::string_view kPlayFailedPrefix = "Could not start microphone recording: ";
inline constexpr std::string_view kNotRecording = "Dictation is not recording.";
}  // namespace worker_text

// Runs until every sender of the command channel has gone.
void audio_worker_main(Receiver<WorkerCommand> commands, std::shared_ptr<RecordingFlag> recording,
                       std::shared_ptr<LevelSource> level_source, AudioHost& host,
                       std::shared_ptr<RecordingLimitHook> limit_hook = nullptr);

// The same with the PortAudio host: what the thread started at set-up runs.
void audio_worker_main(Receiver<WorkerCommand> commands, std::shared_ptr<RecordingFlag> recording,
                       std::shared_ptr<LevelSource> level_source,
                       std::shared_ptr<RecordingLimitHook> limit_hook = nullptr);

// The entry of the worker thread started at set-up.
void audio_worker_thread_entry(Receiver<WorkerCommand> commands,
                               std::shared_ptr<RecordingFlag> recording,
                               std::shared_ptr<LevelSource> level_source,
                               std::shared_ptr<RecordingLimitHook> limit_hook = nullptr);

}  // namespace tavrel::stt
