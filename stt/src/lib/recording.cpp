#include "recording.h"

#include "resample.h"
#include "transcription.h"

namespace tavrel::stt {

Status start_recording(VoiceInput& voice) {
  if (!voice_input_status(voice).model_verified)
    return make_error("Set up and verify Voice Input in Settings first.");
  auto [reply, answer] = make_one_shot<Status>();
  if (!voice.worker_commands.send(StartCommand{std::move(reply)}))
    return make_error(std::string(kWorkerGone));
  std::optional<Status> status = answer.wait();
  if (!status)
    return make_error(std::string(kWorkerGone));
  return std::move(*status);
}

void cancel_recording(VoiceInput& voice, std::chrono::milliseconds wait_limit) {
  auto [reply, answer] = make_one_shot<CancelAcknowledged>();
  if (!voice.worker_commands.send(CancelCommand{std::move(reply)}))
    return;
  (void)answer.wait_for(wait_limit);
}

Result<std::string> transcribe_recorded_audio(const RecordedAudio& audio,
                                              const std::filesystem::path& model_path) {
  // A rate of 0 cannot come from the worker, which refuses such a device,
  // but it would make the length check and the resampling divide by zero.
  if (audio.sample_rate == 0)
    return make_error(
        "Could not transcribe the recording: The recording has a sample rate of 0 Hz.");
  if (audio.samples.size() < audio.sample_rate / 4)
    return std::string();
  std::vector<float> samples = resample_to_16k(audio.samples, audio.sample_rate);
  return transcribe_16k(samples, model_path);
}

Result<std::string> stop_and_transcribe(VoiceInput& voice) {
  auto [reply, answer] = make_one_shot<Result<RecordedAudio>>();
  if (!voice.worker_commands.send(StopCommand{std::move(reply)}))
    return make_error(std::string(kWorkerGone));
  std::optional<Result<RecordedAudio>> recorded = answer.wait();
  if (!recorded)
    return make_error(std::string(kWorkerGone));
  if (recorded->is_error())
    return make_error(recorded->error());
  return transcribe_recorded_audio(recorded->value(), voice.model_path);
}

}  // namespace tavrel::stt
