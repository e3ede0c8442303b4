#pragma once

// Starting, stopping and cancelling a dictation from the host's side. All
// three are plain blocking calls that ask the audio worker over its channel.

#include <chrono>
#include <string>

#include "model_header.h"
#include "platform/result.h"
#include "voice_input.h"

namespace tavrel::stt {

inline constexpr std::string_view kWorkerGone =
    "Dictation is unavailable because its audio worker stopped.";

// How long a cancel waits for the worker's acknowledgement. A worker stuck in
// the audio system (a device that hangs while opening) must not freeze the
// thread that cancels, which is the window's event loop; the Cancel stays
// queued and the worker serves it once it is free.
inline constexpr std::chrono::milliseconds CANCEL_ACK_TIMEOUT{2000};

// How long a start waits for the microphone's first block of audio. The page
// says "Listening…" as soon as the start answers, so the answer waits until
// audio really flows; a slow audio system would otherwise lose the first words.
inline constexpr std::chrono::milliseconds FIRST_AUDIO_TIMEOUT{5000};

inline constexpr std::string_view kNoAudioArrived =
    "The microphone sent no audio. Check your sound settings and try again.";

// Fails with "Set up and verify Voice Input in Settings first." without asking
// the worker when the model is not verified. Answers once the first block of
// audio has arrived; when none comes within `first_audio_limit`, the
// recording is cancelled and the start fails with kNoAudioArrived.
Status start_recording(VoiceInput& voice,
                       std::chrono::milliseconds first_audio_limit = FIRST_AUDIO_TIMEOUT);

// Never reports a failure; returns once the worker acknowledged, has gone,
// or `wait_limit` has passed.
void cancel_recording(VoiceInput& voice, std::chrono::milliseconds wait_limit = CANCEL_ACK_TIMEOUT);

// Stops the recording, resamples it to 16 kHz and transcribes it. A
// recording shorter than a quarter second gives the empty text.
Result<std::string> stop_and_transcribe(VoiceInput& voice);

// The steps of stop_and_transcribe after the worker's answer.
// With a `transcriber` helper the recognition runs in its process.
Result<std::string> transcribe_recorded_audio(
    const RecordedAudio& audio, const std::filesystem::path& model_path,
    const std::optional<WhisperHyperParameters>& layout = {},
    const std::filesystem::path& transcriber = {});

}  // namespace tavrel::stt
