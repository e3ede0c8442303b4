#include "audio_worker.h"

#include <atomic>
#include <optional>
#include <span>

namespace tavrel::stt {

namespace {

struct ActiveRecording {
  // Declared first so that it is released last; the stream goes first, by hand.
  SampleBuffer samples;
  std::unique_ptr<InputStream> stream;
  uint32_t sample_rate = 0;
};

void write_recording_flag(RecordingFlag& recording, bool value) {
  auto flag = recording.lock();
  if (!flag.is_poisoned())
    *flag = value;
}

// The data callback for the configuration's format, bound to the new buffer.
std::optional<DataCallback> select_capture_callback(SampleFormat format,
                                                   const CaptureBinding& binding) {
  switch (format) {
    case SampleFormat::I16:
      return DataCallback([binding](const void* data, size_t count) {
        return capture_callback_i16(binding, {static_cast<const int16_t*>(data), count});
      });
    case SampleFormat::U16:
      return DataCallback([binding](const void* data, size_t count) {
        return capture_callback_u16(binding, {static_cast<const uint16_t*>(data), count});
      });
    case SampleFormat::F32:
      return DataCallback([binding](const void* data, size_t count) {
        return capture_callback_f32(binding, {static_cast<const float*>(data), count});
      });
    default:
      return std::nullopt;
  }
}

class Worker {
 public:
  Worker(std::shared_ptr<RecordingFlag> recording, std::shared_ptr<LevelSource> level_source,
         AudioHost& host, std::shared_ptr<RecordingLimitHook> limit_hook)
      : m_recording(std::move(recording)),
        m_level_source(std::move(level_source)),
        m_host(host),
        m_limit_hook(std::move(limit_hook)) {}

  ~Worker() {
    // Exit: stop capture (the library's thread ends) before the buffer goes.
    // Neither the flag nor the level source is reset on this path.
    if (m_active) {
      m_active->stream.reset();
      m_active.reset();
    }
  }

  void serve(WorkerCommand& command) {
    std::visit([this](auto& c) { handle(c); }, command);
  }

 private:
  void handle(StartCommand& command) { command.reply.send(start()); }
  void handle(StopCommand& command) { command.reply.send(stop()); }
  void handle(CancelCommand& command) {
    cancel();
    command.reply.send(CancelAcknowledged{});
  }

  Status start() {
    if (m_active)
      return make_error(std::string(worker_text::kAlreadyRecording));

    std::unique_ptr<InputDevice> device = m_host.default_input_device();
    if (!device)
      return make_error(std::string(worker_text::kNoMicrophone));

    Result<InputConfig> config = device->default_input_config();
    if (config.is_error())
      return make_error(std::string(worker_text::kOpenFailedPrefix) + config.error());
    // A rate of 0 would make every later length and resampling step divide
    // by zero; refuse the device now, before the user starts speaking.
    if (config.value().sample_rate == 0)
      return make_error(std::string(worker_text::kOpenFailedPrefix) +
                        std::string(worker_text::kZeroSampleRate));

    SampleBuffer buffer = make_sample_buffer(config.value().sample_rate);
    std::optional<DataCallback> on_data =
        select_capture_callback(config.value().format, {buffer, config.value().channels});
    if (!on_data)
      return make_error(std::string(worker_text::kUnsupportedFormatPrefix) +
                        std::string(sample_format_name(config.value().format)));

    auto stream = device->build_input_stream(
        config.value(), tell_when_full(std::move(*on_data)), stream_error_callback);
    if (stream.is_error())
      return make_error(std::string(worker_text::kCreateFailedPrefix) + stream.error());

    Status played = stream.value()->play();
    if (played.is_error()) {
      stream.value().reset();
      return make_error(std::string(worker_text::kPlayFailedPrefix) + played.error());
    }
    // The device handle is not needed by a running stream.
    device.reset();

    set_level_source(*m_level_source, LevelSourceContent{buffer, config.value().sample_rate});
    m_active = ActiveRecording{buffer, std::move(stream.value()), config.value().sample_rate};
    write_recording_flag(*m_recording, true);
    return Status::ok();
  }

  Result<RecordedAudio> stop() {
    set_level_source(*m_level_source, std::nullopt);
    std::optional<ActiveRecording> active = std::move(m_active);
    m_active.reset();
    if (!active) {
      write_recording_flag(*m_recording, false);
      return make_error(std::string(worker_text::kNotRecording));
    }

    // When the release returns the capture thread has ended, so the buffer
    // holds every captured frame and nothing more is appended.
    active->stream.reset();
    // The one copy of the recording, made after capture has ended.
    const std::span<const float> frames = active->samples->frames();
    Result<RecordedAudio> result =
        RecordedAudio{std::vector<float>(frames.begin(), frames.end()), active->sample_rate};
    active.reset();  // The last reference: the buffer's memory goes.
    write_recording_flag(*m_recording, false);
    return result;
  }

  void cancel() {
    set_level_source(*m_level_source, std::nullopt);
    if (m_active) {
      m_active->stream.reset();
      m_active.reset();
    }
    write_recording_flag(*m_recording, false);
  }

  // The data callback, telling the limit hook once when the recording is full.
  DataCallback tell_when_full(DataCallback on_data) {
    std::function<void()> hook;
    if (m_limit_hook) {
      auto current = m_limit_hook->lock();
      if (!current.is_poisoned())
        hook = *current;
    }
    if (!hook)
      return on_data;
    return [on_data = std::move(on_data), hook = std::move(hook),
            told = std::make_shared<std::atomic<bool>>(false)](const void* data, size_t count) {
      const CaptureFlow flow = on_data(data, count);
      if (flow == CaptureFlow::Complete && !told->exchange(true))
        hook();
      return flow;
    };
  }

  std::shared_ptr<RecordingFlag> m_recording;
  std::shared_ptr<LevelSource> m_level_source;
  AudioHost& m_host;
  std::shared_ptr<RecordingLimitHook> m_limit_hook;
  std::optional<ActiveRecording> m_active;
};

}  // namespace

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
      return "I8";
    case SampleFormat::I16:
      return "I16";
    case SampleFormat::I32:
      return "I32";
    case SampleFormat::I64:
      return "I64";
    case SampleFormat::U8:
      return "U8";
    case SampleFormat::U16:
      return "U16";
    case SampleFormat::U32:
      return "U32";
    case SampleFormat::U64:
      return "U64";
    case SampleFormat::F32:
      return "F32";
    case SampleFormat::F64:
      return "F64";
  }
  return "unknown";
}

std::string audio_error_text::backend_specific(std::string_view description) {
  return "A backend-specific error has occurred: " + std::string(description);
}

void audio_worker_main(Receiver<WorkerCommand> commands, std::shared_ptr<RecordingFlag> recording,
                       std::shared_ptr<LevelSource> level_source, AudioHost& host,
                       std::shared_ptr<RecordingLimitHook> limit_hook) {
  {
    Worker worker(std::move(recording), std::move(level_source), host, std::move(limit_hook));
    try {
      for (;;) {
        std::optional<WorkerCommand> command = commands.receive();
        if (!command)
          break;
        worker.serve(*command);
        // The reply end goes with the command here, answered or not.
      }
    } catch (...) {
      // A failure inside the worker ends it the way a closed channel does:
      // the unanswered requester sees its reply close, every later send
      // fails, and the recording is released below. The process goes on.
    }
    commands.close();
  }
  // The worker's references to the flag and the level source end with this scope.
}

void audio_worker_main(Receiver<WorkerCommand> commands, std::shared_ptr<RecordingFlag> recording,
                       std::shared_ptr<LevelSource> level_source,
                       std::shared_ptr<RecordingLimitHook> limit_hook) {
  audio_worker_main(std::move(commands), std::move(recording), std::move(level_source),
                    system_audio_host(), std::move(limit_hook));
}

void audio_worker_thread_entry(Receiver<WorkerCommand> commands,
                               std::shared_ptr<RecordingFlag> recording,
                               std::shared_ptr<LevelSource> level_source,
                               std::shared_ptr<RecordingLimitHook> limit_hook) {
  audio_worker_main(std::move(commands), std::move(recording), std::move(level_source),
                    std::move(limit_hook));
}

}  // namespace tavrel::stt
