#include "recording.h"

#include <thread>

#include "resample.h"
#include "transcriber_process.h"
#include "transcription.h"

namespace tavrel::stt {

Status start_recording(VoiceInput& voice, std::chrono::milliseconds first_audio_limit) {
  if (!voice_input_status(voice).model_verified)
    return make_error("Set up and verify Voice Input in Settings first.");
  auto [reply, answer] = make_one_shot<Status>();
  if (!voice.worker_commands.send(StartCommand{std::move(reply)}))
    return make_error(kWorkerGone);
  std::optional<Status> status = answer.wait();
  if (!status)
    return make_error(kWorkerGone);
  if (status->is_error())
    return std::move(*status);

  // The stream plays; wait for its first block. The check is two atomic
  // loads, so a short sleep between them costs nothing worth a wake-up signal
  // from the audio thread.
  const auto deadline = std::chrono::steady_clock::now() + first_audio_limit;
  while (!audio_has_arrived(*voice.level_source)) {
    // A stop or cancel that came meanwhile has ended the recording: the start
    // itself succeeded, and there is nothing more to wait for.
    {
      auto recording = voice.recording->lock();
      if (recording.is_poisoned() || !*recording)
        return Status::ok();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      cancel_recording(voice);
      return make_error(kNoAudioArrived);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Status::ok();
}

void cancel_recording(VoiceInput& voice, std::chrono::milliseconds wait_limit) {
  auto [reply, answer] = make_one_shot<CancelAcknowledged>();
  if (!voice.worker_commands.send(CancelCommand{std::move(reply)}))
    return;
  (void)answer.wait_for(wait_limit);
}

Result<std::string> transcribe_recorded_audio(const RecordedAudio& audio,
                                              const std::filesystem::path& model_path,
                                              const std::optional<WhisperHyperParameters>& layout,
                                              const std::filesystem::path& transcriber) {
  // A rate of 0 cannot come from the worker, which refuses such a device,
  // but it would make the length check and the resampling divide by zero.
  if (audio.sample_rate == 0)
    return make_error(
        "Could not transcribe the recording: The recording has a sample rate of 0 Hz.");
  if (audio.samples.size() < audio.sample_rate / 4)
    return std::string();
  std::vector<float> samples = resample_to_16k(audio.samples, audio.sample_rate);
  return transcribe_16k_in_helper(transcriber, samples, model_path, layout);
}

Result<std::string> stop_and_transcribe(VoiceInput& voice) {
  auto [reply, answer] = make_one_shot<Result<RecordedAudio>>();
  if (!voice.worker_commands.send(StopCommand{std::move(reply)}))
    return make_error(kWorkerGone);
  std::optional<Result<RecordedAudio>> recorded = answer.wait();
  if (!recorded)
    return make_error(kWorkerGone);
  if (recorded->is_error())
    return make_error(recorded->error());
  return transcribe_recorded_audio(recorded->value(), voice.model_path, voice.model.layout,
                                   voice.transcriber);
}

}  // namespace tavrel::stt
