// Capture through WASAPI in shared mode: the default capture endpoint, its
// mix format as the default configuration, and a capture thread woken by
// the audio engine's event for each packet.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <atomic>
#include <optional>
#include <vector>
#include <thread>

#include "audio_host.h"
#include "platform/windows/com.h"
#include "platform/windows/unique_handle.h"

namespace tavrel::stt {

namespace {

using windows::ComPtr;
using windows::UniqueHandle;

// One COM apartment per thread that speaks to the audio engine.
struct ComApartment {
  // CoInitializeEx also succeeds when the thread already has a multithreaded apartment, and each
  // success must be paired with one CoUninitialize. It fails when the thread is already in a
  // single-threaded apartment; ok then stays false and the destructor leaves that apartment alone.
  ComApartment() : ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComApartment() {
    if (ok)
      CoUninitialize();
  }
  bool ok;
};

// The thread_local object is built on a thread's first call and destroyed when that thread ends,
// so later calls on the same thread cost nothing. Every entry point below that touches COM calls
// this first, because the caller's thread may differ from call to call.
void ensure_apartment() {
  thread_local ComApartment apartment;
}

// Turns a result code into the backend error text, for example E_FAIL into "WASAPI error
// 0x80004005" before the shared wording is put round it.
std::string describe(HRESULT result) {
  char text[64];
  std::snprintf(text, sizeof text, "WASAPI error 0x%08lx", static_cast<unsigned long>(result));
  return audio_error_text::backend_specific(text);
}

// These two codes are reported in the worker's own words for a missing device; other failures go
// through describe with their number.
bool device_gone(HRESULT result) {
  return result == AUDCLNT_E_DEVICE_INVALIDATED || result == AUDCLNT_E_SERVICE_NOT_RUNNING;
}

// The sample format of a mix format, when it is one the worker reads.
std::optional<SampleFormat> sample_format(const WAVEFORMATEX& format) {
  WORD tag = format.wFormatTag;
  // The extra part of WAVEFORMATEXTENSIBLE is 22 bytes long (40 bytes in all, less the 18 of
  // WAVEFORMATEX). A smaller cbSize means the sub-format is not there to be read, so the tag stays
  // as it is and matches nothing below.
  if (tag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    // The sub-format's first field is the plain format tag (PCM 1, float 3).
    tag = static_cast<WORD>(extensible.SubFormat.Data1);
  }
  if (tag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32)
    return SampleFormat::F32;
  if (tag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 64)
    return SampleFormat::F64;
  if (tag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16)
    return SampleFormat::I16;
  if (tag == WAVE_FORMAT_PCM && format.wBitsPerSample == 32)
    return SampleFormat::I32;
  if (tag == WAVE_FORMAT_PCM && format.wBitsPerSample == 8)
    return SampleFormat::U8;
  // Other widths, such as packed 24-bit PCM, have no reader and end up as an unsupported stream
  // type.
  return std::nullopt;
}

// Owns the block that GetMixFormat allocates with the COM task allocator, so each early return
// frees it. CoTaskMemFree accepts null, which covers a failed call.
struct MixFormat {
  WAVEFORMATEX* format = nullptr;
  ~MixFormat() { CoTaskMemFree(format); }
};

// A running capture. It owns the client, both events and the thread; the callbacks run on that
// thread, so a callback must not destroy the stream, since the destructor joins the thread.
class WasapiStream final : public InputStream {
 public:
  WasapiStream(ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture, UniqueHandle ready,
               size_t channels, DataCallback on_data, ErrorCallback on_error)
      : m_client(std::move(client)),
        m_capture(std::move(capture)),
        m_ready(std::move(ready)),
        m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        m_channels(channels),
        m_on_data(std::move(on_data)),
        m_on_error(std::move(on_error)) {}

  // The order matters: the stop event ends the loop, the join waits until no callback can still be
  // running, and then the client is stopped. A stream that was never played has no thread to join.
  ~WasapiStream() override {
    if (m_stop)
      SetEvent(m_stop.get());
    if (m_thread.joinable())
      m_thread.join();
    m_client->Stop();
  }

  // Starts the engine before the thread, so a failed start leaves no thread behind and its error
  // goes straight to the caller. Errors after this point arrive through the error callback
  // instead.
  Status play() override {
    if (!m_stop)
      return make_error(describe(HRESULT_FROM_WIN32(GetLastError())));
    HRESULT result = m_client->Start();
    if (device_gone(result))
      return make_error(std::string(audio_error_text::kPlayDeviceNotAvailable));
    if (FAILED(result))
      return make_error(describe(result));
    m_thread = std::thread([this] { capture_loop(); });
    return Status::ok();
  }

 private:
  void capture_loop() {
    ensure_apartment();
    // The stop event comes first because WaitForMultipleObjects returns the lowest signalled
    // index; a stop therefore wins over a packet that is ready at the same moment.
    HANDLE events[] = {m_stop.get(), m_ready.get()};
    bool delivering = true;
    // A time-out after two seconds enters the body too, so a lost device is noticed through
    // GetNextPacketSize even when the engine no longer signals the event.
    while (WaitForMultipleObjects(2, events, FALSE, 2000) != WAIT_OBJECT_0) {
      UINT32 packet = 0;
      HRESULT result = m_capture->GetNextPacketSize(&packet);
      // One wake-up may find several packets waiting. All are drained here, because the ready
      // event resets itself and does not count them.
      while (SUCCEEDED(result) && packet > 0) {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        result = m_capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(result))
          break;
        // Once the callback has answered Complete, packets are still fetched and released but no
        // longer delivered. This keeps the engine's buffer from filling until the owner destroys
        // the stream.
        if (delivering && frames > 0) {
          // A silent packet may carry no samples worth reading; the worker
          // still hears its length as silence.
          if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
            m_silence.assign(size_t{frames} * m_channels * m_bytes_per_sample, 0);
            data = m_silence.data();
          }
          if (m_on_data(data, size_t{frames} * m_channels) == CaptureFlow::Complete)
            delivering = false;
        }
        // Each successful GetBuffer needs its ReleaseBuffer before the next one. The data pointer
        // is valid until then, so the callback has to take what it needs before it returns.
        m_capture->ReleaseBuffer(frames);
        result = m_capture->GetNextPacketSize(&packet);
      }
      if (FAILED(result)) {
        m_on_error(device_gone(result) ? std::string(audio_error_text::kDeviceNotAvailable)
                                       : describe(result));
        // The error is reported once and the thread ends. It stays joinable, and the destructor
        // still joins it.
        return;
      }
    }
  }

 public:
  // Size of one sample of one channel, set by build_input_stream before play starts the thread.
  // With 4 bytes, 480 stereo frames take 480 * 2 * 4 = 3840 bytes.
  size_t m_bytes_per_sample = 4;

 private:
  ComPtr<IAudioClient> m_client;
  ComPtr<IAudioCaptureClient> m_capture;
  UniqueHandle m_ready;
  // Manual reset, so once set it stays set, even if the loop is busy with packets at that moment.
  UniqueHandle m_stop;
  size_t m_channels;
  DataCallback m_on_data;
  ErrorCallback m_on_error;
  std::vector<BYTE> m_silence;
  std::thread m_thread;
};

class WasapiDevice final : public InputDevice {
 public:
  explicit WasapiDevice(ComPtr<IMMDevice> device) : m_device(std::move(device)) {}

  // Activates a client just to ask for the mix format; it is released on return, and
  // build_input_stream activates one of its own.
  Result<InputConfig> default_input_config() override {
    ensure_apartment();
    ComPtr<IAudioClient> client;
    HRESULT result = m_device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void**>(&client));
    if (FAILED(result))
      return make_error(device_gone(result) ? std::string(audio_error_text::kDeviceNotAvailable)
                                            : describe(result));
    MixFormat mix;
    result = client->GetMixFormat(&mix.format);
    if (FAILED(result) || !mix.format)
      return make_error(describe(result));
    auto format = sample_format(*mix.format);
    if (!format)
      return make_error(std::string(audio_error_text::kStreamTypeNotSupported));
    return InputConfig{mix.format->nChannels, mix.format->nSamplesPerSec, *format};
  }

  Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override {
    ensure_apartment();
    ComPtr<IAudioClient> client;
    HRESULT result = m_device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void**>(&client));
    if (FAILED(result))
      return make_error(std::string(audio_error_text::kDeviceNotAvailable));
    MixFormat mix;
    result = client->GetMixFormat(&mix.format);
    if (FAILED(result) || !mix.format)
      return make_error(describe(result));
    // Shared mode records in the engine's mix format alone.
    auto format = sample_format(*mix.format);
    // The mix format may have changed since default_input_config read it, for example from 48000
    // to 44100 Hz. The callbacks were prepared for the old one, so a mismatch is refused rather
    // than converted.
    if (!format || *format != config.format || mix.format->nChannels != config.channels ||
        mix.format->nSamplesPerSec != config.sample_rate)
      return make_error(std::string(audio_error_text::kStreamConfigNotSupported));
    constexpr REFERENCE_TIME kBufferDuration = 2'000'000;  // 200 ms in 100 ns units.
    // The period must be 0 in shared mode with event callbacks. SetEventHandle and GetService both
    // need an initialised client, so they follow this call.
    result = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                kBufferDuration, 0, mix.format, nullptr);
    if (FAILED(result))
      return make_error(device_gone(result) ? std::string(audio_error_text::kDeviceNotAvailable)
                                            : describe(result));
    // Auto reset: each wait that returns for this event clears it, so the loop sleeps until the
    // engine signals again.
    UniqueHandle ready(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!ready)
      return make_error(describe(HRESULT_FROM_WIN32(GetLastError())));
    result = client->SetEventHandle(ready.get());
    ComPtr<IAudioCaptureClient> capture;
    if (SUCCEEDED(result))
      result = client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture));
    if (FAILED(result))
      return make_error(describe(result));
    auto stream =
        std::make_unique<WasapiStream>(std::move(client), std::move(capture), std::move(ready),
                                       config.channels, std::move(on_data), std::move(on_error));
    stream->m_bytes_per_sample = mix.format->wBitsPerSample / 8;
    return std::unique_ptr<InputStream>(std::move(stream));
  }

 private:
  ComPtr<IMMDevice> m_device;
};

class WasapiHost final : public AudioHost {
 public:
  // Null when there is no default capture endpoint or the enumerator cannot be created; the caller
  // cannot tell the two apart.
  std::unique_ptr<InputDevice> default_input_device() override {
    ensure_apartment();
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator))))
      return nullptr;
    ComPtr<IMMDevice> device;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device)) || !device)
      return nullptr;
    return std::make_unique<WasapiDevice>(std::move(device));
  }
};

}  // namespace

// The one host, built on first use; C++ makes that first construction safe when several threads
// arrive together.
AudioHost& system_audio_host() {
  static WasapiHost host;
  return host;
}

}  // namespace tavrel::stt
