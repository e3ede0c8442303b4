#pragma once

// What the audio worker needs of an audio input library: the default capture
// device, its default input configuration, an input stream with a data
// callback and an error callback on the library's own thread, play, and a
// release that returns only after both callbacks have ended.
//
// The PortAudio implementation is in portaudio_host.cpp, the WASAPI one in
// wasapi_host.cpp; the tests drive the
// worker through a scripted implementation of the same interface.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tavrel::stt {

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

std::string_view sample_format_name(SampleFormat format);

struct InputConfig {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  SampleFormat format = SampleFormat::F32;
};

// What a data callback tells the library after a block: go on, or stop
// delivering because the recording has reached its length limit.
enum class CaptureFlow { Continue, Complete };

// One block of interleaved samples of the stream's format; `sample_count`
// counts samples, not frames.
using DataCallback = std::function<CaptureFlow(const void* samples, size_t sample_count)>;
// A fault of a running stream, already worded as the library's error text.
using ErrorCallback = std::function<void(const std::string& error_text)>;

// The texts with which an audio input library reports its errors. They reach
// the page inside the worker's sentences, so every library words them alike.
namespace audio_error_text {
inline constexpr std::string_view kDeviceNotAvailable =
    "The requested device is no longer available. For example, it has been unplugged.";
inline constexpr std::string_view kStreamTypeNotSupported =
    "The requested stream type is not supported by the device.";
inline constexpr std::string_view kStreamConfigNotSupported =
    "The requested stream configuration is not supported by the device.";
inline constexpr std::string_view kInvalidArgument =
    "The requested device does not support this capability (invalid argument)";
inline constexpr std::string_view kStreamIdOverflow =
    "Adding a new stream ID would cause an overflow";
inline constexpr std::string_view kPlayDeviceNotAvailable =
    "the device associated with the stream is no longer available";
std::string backend_specific(std::string_view description);
}  // namespace audio_error_text

// A built input stream. Destroying it releases it: capture stops, and when
// the destructor returns neither callback runs again.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Status play() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<InputConfig> default_input_config() = 0;
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                                  DataCallback on_data,
                                                                  ErrorCallback on_error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The system's default capture device, or null when there is none.
  virtual std::unique_ptr<InputDevice> default_input_device() = 0;
};

// The system's audio host (PortAudio on Linux, WASAPI on Windows); one per
// process, safe to use from the worker thread.
AudioHost& system_audio_host();

}  // namespace tavrel::stt
