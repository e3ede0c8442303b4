// The audio input library behind the worker: PortAudio.
//
// PortAudio is initialised for each recording and terminated when its stream
// is released, because it reads the device list only when it starts: a
// microphone plugged in between two dictations is then the new default.

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "audio_host.h"

namespace tavrel::stt {

namespace {

// PortAudio's set-up and tear-down are not thread-safe.
std::mutex& portaudio_lifecycle_mutex() {
  static std::mutex mutex;
  return mutex;
}

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}
void ignore_jack_message(const char*) {}

// PortAudio probes every sound system when it starts, and ALSA and JACK print
// each device or server they do not find on standard error, at every
// dictation. Faults of the stream that records are reported by the worker.
void quiet_sound_system_probes() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(ignore_alsa_message);
    jack_set_error_function(ignore_jack_message);
    jack_set_info_function(ignore_jack_message);
  });
}

class PortAudioSession {
 public:
  PortAudioSession() {
    std::lock_guard lock(portaudio_lifecycle_mutex());
    quiet_sound_system_probes();
    m_error = Pa_Initialize();
  }
  ~PortAudioSession() {
    if (m_error != paNoError)
      return;
    std::lock_guard lock(portaudio_lifecycle_mutex());
    Pa_Terminate();
  }
  PortAudioSession(const PortAudioSession&) = delete;
  PortAudioSession& operator=(const PortAudioSession&) = delete;

  bool is_ready() const { return m_error == paNoError; }

 private:
  PaError m_error = paNotInitialized;
};

std::string describe_backend_error(PaError error) {
  std::string description = Pa_GetErrorText(error);
  if (error == paUnanticipatedHostError) {
    const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
    if (host && host->errorText && *host->errorText)
      description += std::string(": ") + host->errorText;
  }
  return audio_error_text::backend_specific(description);
}

std::string describe_build_error(PaError error) {
  switch (error) {
    case paDeviceUnavailable:
    case paInvalidDevice:
      return std::string(audio_error_text::kDeviceNotAvailable);
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paBadIODeviceCombination:
      return std::string(audio_error_text::kStreamConfigNotSupported);
    case paInvalidFlag:
    case paBadBufferPtr:
      return std::string(audio_error_text::kInvalidArgument);
    default:
      return describe_backend_error(error);
  }
}

// What the library's thread reaches through the stream's user data.
struct StreamContext {
  DataCallback on_data;
  ErrorCallback on_error;
  size_t channels = 1;
  // Set by us before we stop the stream, and by the data callback when the
  // recording is full; any other end of the stream is a fault of the device.
  std::atomic<bool> ending{false};
  // Blocks for which the library reported that its input overflowed, that is
  // audio it had to drop because a callback came late. Counted on the audio
  // thread, logged once when the stream is released.
  std::atomic<uint64_t> overflowed_blocks{0};
};

int on_portaudio_block(const void* input, void*, unsigned long frames,
                       const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags,
                       void* user_data) {
  auto* context = static_cast<StreamContext*>(user_data);
  if (flags & paInputOverflow)
    context->overflowed_blocks.fetch_add(1, std::memory_order_relaxed);
  if (!input)
    return paContinue;
  if (context->on_data(input, static_cast<size_t>(frames) * context->channels) ==
      CaptureFlow::Complete) {
    context->ending.store(true);
    return paComplete;
  }
  return paContinue;
}

void on_portaudio_finished(void* user_data) {
  auto* context = static_cast<StreamContext*>(user_data);
  if (!context->ending.load())
    context->on_error(std::string(audio_error_text::kDeviceNotAvailable));
}

class PortAudioStream final : public InputStream {
 public:
  PortAudioStream(std::shared_ptr<PortAudioSession> session, std::unique_ptr<StreamContext> context)
      : m_session(std::move(session)), m_context(std::move(context)) {}

  ~PortAudioStream() override {
    if (!m_stream)
      return;
    m_context->ending.store(true);
    // Stopping (rather than aborting) hands the callback the blocks already
    // captured; once the stream is closed neither callback runs again.
    Pa_StopStream(m_stream);
    Pa_CloseStream(m_stream);
    // Lost input is worth a line: the recording is shorter than the time the
    // user spoke, and nothing else would tell.
    const uint64_t overflowed = m_context->overflowed_blocks.load();
    if (overflowed > 0)
      std::fprintf(stderr,
                   "[zel-stt] microphone input overflowed in %llu blocks; some audio was lost\n",
                   static_cast<unsigned long long>(overflowed));
  }

  PaStream** handle() { return &m_stream; }
  StreamContext* context() { return m_context.get(); }

  Status play() override {
    PaError error = Pa_StartStream(m_stream);
    if (error == paNoError)
      return Status::ok();
    if (error == paDeviceUnavailable)
      return make_error(std::string(audio_error_text::kPlayDeviceNotAvailable));
    return make_error(describe_backend_error(error));
  }

 private:
  std::shared_ptr<PortAudioSession> m_session;
  std::unique_ptr<StreamContext> m_context;
  PaStream* m_stream = nullptr;
};

class PortAudioDevice final : public InputDevice {
 public:
  PortAudioDevice(std::shared_ptr<PortAudioSession> session, PaDeviceIndex index)
      : m_session(std::move(session)), m_index(index) {}

  Result<InputConfig> default_input_config() override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(m_index);
    if (!info)
      return make_error(std::string(audio_error_text::kDeviceNotAvailable));
    if (info->maxInputChannels <= 0)
      return make_error(std::string(audio_error_text::kStreamTypeNotSupported));
    InputConfig config;
    // PortAudio reports the most channels a device can give, not its usual
    // layout; a microphone is mono or stereo, and more would only be averaged away.
    config.channels = static_cast<uint16_t>(std::min(info->maxInputChannels, 2));
    config.sample_rate = static_cast<uint32_t>(std::lround(std::max(info->defaultSampleRate, 0.0)));
    // PortAudio converts every native format; 32-bit float loses nothing.
    config.format = SampleFormat::F32;
    return config;
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override {
    PaSampleFormat format = 0;
    switch (config.format) {
      case SampleFormat::F32:
        format = paFloat32;
        break;
      case SampleFormat::I16:
        format = paInt16;
        break;
      default:
        return make_error(std::string(audio_error_text::kStreamConfigNotSupported));
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(m_index);
    if (!info)
      return make_error(std::string(audio_error_text::kDeviceNotAvailable));

    auto context = std::make_unique<StreamContext>();
    context->on_data = std::move(on_data);
    context->on_error = std::move(on_error);
    context->channels = std::max<size_t>(config.channels, 1);

    PaStreamParameters input{};
    input.device = m_index;
    input.channelCount = static_cast<int>(context->channels);
    input.sampleFormat = format;
    // Dictation needs no quick answer from the microphone, and the larger
    // buffer of the high latency gives a late callback room before input is lost.
    input.suggestedLatency = info->defaultHighInputLatency;

    auto stream = std::make_unique<PortAudioStream>(m_session, std::move(context));
    PaError error = Pa_OpenStream(stream->handle(), &input, nullptr, config.sample_rate,
                                  paFramesPerBufferUnspecified, paNoFlag, on_portaudio_block,
                                  stream->context());
    if (error != paNoError) {
      *stream->handle() = nullptr;
      return make_error(describe_build_error(error));
    }
    Pa_SetStreamFinishedCallback(*stream->handle(), on_portaudio_finished);
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  std::shared_ptr<PortAudioSession> m_session;
  PaDeviceIndex m_index;
};

class PortAudioHost final : public AudioHost {
 public:
  std::unique_ptr<InputDevice> default_input_device() override {
    auto session = std::make_shared<PortAudioSession>();
    if (!session->is_ready())
      return nullptr;
    PaDeviceIndex index = Pa_GetDefaultInputDevice();
    if (index == paNoDevice)
      return nullptr;
    return std::make_unique<PortAudioDevice>(std::move(session), index);
  }
};

}  // namespace

AudioHost& system_audio_host() {
  static PortAudioHost host;
  return host;
}

}  // namespace tavrel::stt
