// Dictation benchmarks. Each prints its figure; none asserts anything.
//
//   tavrel_stt_bench [--runs N] [--skip-transcription]
//
// 1. The resampler's throughput, as a multiple of real time.
// 2. SHA-256 verification of a file of the model's size, in MB/s.
// 3. stop_and_transcribe latency for a 5 s clip on a model with the English
//    base model's shape (generated weights), against whisper-cli built from
//    the same whisper.cpp source, on the same clip and model, and the ratio.
// 4. The capture callback's cost per block at 1, 5 and 10 minutes of audio,
//    and the worst dictation_level call while the capture writes.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <time.h>
#include <atomic>
#include <string>
#include <vector>

#include "stt/src/lib/capture.h"
#include "stt/src/lib/model_files.h"
#include "stt/src/lib/recording.h"
#include "stt/src/lib/resample.h"
#include "stt/tools/model_writer.h"
#include "support/voice_fixture.h"

namespace {

using namespace tavrel::stt;
using tavrel::Result;
using tavrel::Status;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void bench_resampler() {
  for (uint32_t rate : {48000u, 44100u}) {
    const double audio_seconds = 60.0;
    std::vector<float> input(static_cast<size_t>(rate * audio_seconds));
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& sample : input)
      sample = noise(generator);
    std::vector<double> times;
    size_t checksum = 0;
    for (int run = 0; run < 5; ++run) {
      const auto start = Clock::now();
      std::vector<float> output = resample_to_16k(input, rate);
      times.push_back(seconds_since(start));
      checksum += output.size();
    }
    std::printf("resampler %u Hz -> 16 kHz: %.0fx real time (%.2f ms per minute of audio)%s\n",
                rate, audio_seconds / median(times), median(times) * 1000.0,
                checksum ? "" : " (no output)");
  }
}

void bench_sha256(const std::filesystem::path& folder) {
  const auto path = folder / "model-sized.bin";
  {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::mt19937 generator(2);
    for (char& c : block)
      c = static_cast<char>(generator());
    uint64_t left = MODEL_BYTES;
    while (left > 0) {
      const size_t now = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      out.write(block.data(), static_cast<std::streamsize>(now));
      left -= now;
    }
  }
  const std::string digest = sha256_file_hex(path).value();
  const ModelDescription model{"", MODEL_BYTES, digest};
  std::vector<double> times;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    Status verified = verify_model_file(path, model);
    times.push_back(seconds_since(start));
    if (verified.is_error())
      std::printf("verification failed: %s\n", verified.error().c_str());
  }
  std::printf("SHA-256 verification of %llu bytes (page cache warm): %.0f MB/s (%.2f s)\n",
              static_cast<unsigned long long>(MODEL_BYTES), MODEL_BYTES / 1e6 / median(times),
              median(times));
  std::filesystem::remove(path);
}

// A 5 s clip at 48 kHz: espeak-ng's voice when it is there, else a chord.
std::vector<float> make_clip(const std::filesystem::path& folder) {
  const uint32_t rate = 48000;
  std::vector<float> clip(rate * 5, 0.0f);
  const auto wav = folder / "speech.wav";
  const std::string command = "espeak-ng -w '" + wav.string() +
                              "' 'Please schedule the quarterly review with the design team "
                              "for Thursday afternoon.' >/dev/null 2>&1";
  bool spoken = std::system(command.c_str()) == 0;
  if (spoken) {
    // espeak-ng writes 16-bit mono PCM at 22,050 Hz with a 44-byte header.
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    spoken = bytes.size() > 44;
    if (spoken) {
      std::vector<float> voice((bytes.size() - 44) / 2);
      for (size_t i = 0; i < voice.size(); ++i) {
        int16_t s;
        std::memcpy(&s, bytes.data() + 44 + 2 * i, 2);
        voice[i] = s / 32767.0f;
      }
      for (size_t i = 0; i < clip.size(); ++i) {
        const double at = i * 22050.0 / rate;
        const size_t j = static_cast<size_t>(at);
        clip[i] = j + 1 < voice.size() ? voice[j] : 0.0f;
      }
    }
  }
  if (!spoken)
    for (size_t i = 0; i < clip.size(); ++i)
      clip[i] =
          0.2f * std::sin(2 * M_PI * 220 * i / rate) + 0.1f * std::sin(2 * M_PI * 330 * i / rate);
  return clip;
}

void write_wav_16k(const std::filesystem::path& path, const std::vector<float>& samples) {
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + data_bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(16000);
  u32(32000);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(data_bytes);
  for (float sample : samples) {
    const auto value =
        static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    u16(static_cast<uint16_t>(value));
  }
}

void bench_transcription(const std::filesystem::path& folder, int runs) {
  const auto model = folder / "base-shaped.bin";
  tavrel::stt::tools::ModelRecipe recipe;
  recipe.shape = tavrel::stt::tools::base_en_shape();
  if (std::string failure = tavrel::stt::tools::write_model(model, recipe); !failure.empty()) {
    std::printf("model writer failed: %s\n", failure.c_str());
    return;
  }
  const std::vector<float> clip = make_clip(folder);
  // whisper-cli reads the very samples our path hands to the recogniser.
  const std::vector<float> clip_16k = resample_to_16k(clip, 48000);
  // 16-bit WAV rounding aside; the clip is quantised to 16 bits for both.
  std::vector<float> quantised(clip.size());
  for (size_t i = 0; i < clip.size(); ++i)
    quantised[i] = std::lround(std::clamp(clip[i], -1.0f, 1.0f) * 32767.0f) / 32767.0f;
  const std::vector<float> quantised_16k = resample_to_16k(quantised, 48000);
  const auto wav = folder / "clip.wav";
  write_wav_16k(wav, quantised_16k);

  testing::AudioScript script;
  script.config = {1, 48000, SampleFormat::F32};
  script.blocks.push_back(testing::raw_block(quantised));
  const ModelDescription description{"", std::filesystem::file_size(model),
                                     sha256_file_hex(model).value()};
  testing::VoiceFixture fixture(description, script);
  VoiceInput& voice = *fixture.voice;
  std::filesystem::create_directories(voice.model_path.parent_path());
  std::filesystem::copy_file(model, voice.model_path);
  if (Result<nlohmann::ordered_json> verified = verify_model_task(voice); verified.is_error()) {
    std::printf("verification failed: %s\n", verified.error().c_str());
    return;
  }

  std::vector<double> ours;
  std::vector<double> in_helper;
  std::string transcript;
  // In this process, then as the app runs it: in the helper beside the program.
  for (int run = 0; run < 2 * runs; ++run) {
    if (run == runs) {
#ifdef TAVREL_TRANSCRIBER
      voice.transcriber = TAVREL_TRANSCRIBER;
#else
      break;
#endif
    }
    const int delivered = fixture.host.blocks_delivered.load();
    if (Status started = start_recording(voice); started.is_error()) {
      std::printf("start failed: %s\n", started.error().c_str());
      return;
    }
    testing::eventually([&] { return fixture.host.blocks_delivered.load() > delivered; });
    const auto start = Clock::now();
    Result<std::string> text = stop_and_transcribe(voice);
    (run < runs ? ours : in_helper).push_back(seconds_since(start));
    if (text.is_error()) {
      std::printf("transcription failed: %s\n", text.error().c_str());
      return;
    }
    transcript = text.value();
  }

  std::vector<double> reference;
  const std::string command = std::string(TAVREL_WHISPER_CLI) + " -m '" + model.string() +
                              "' -f '" + wav.string() +
                              "' -l en -bo 1 -bs 1 -nfa -ng -np >/dev/null 2>&1";
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    reference.push_back(seconds_since(start));
    if (status != 0) {
      std::printf("whisper-cli failed with status %d\n", status);
      return;
    }
  }
  std::printf("stop_and_transcribe, 5 s clip, base-shaped model: %.3f s (median of %d)\n",
              median(ours), runs);
  if (!in_helper.empty())
    std::printf("the same through the helper process:            %.3f s (median of %d)\n",
                median(in_helper), runs);
  std::printf("whisper-cli, same clip and model:                %.3f s (median of %d)\n",
              median(reference), runs);
  std::printf("ratio stop_and_transcribe / whisper-cli: %.3fx (goal <= 1.1x); %zu characters\n",
              median(ours) / median(reference), transcript.size());
}

// The capture callback's cost per block as the recording grows, and the
// level poll's worst time while blocks arrive. A block here is what PulseAudio
// delivers at 48 kHz stereo, 103 frames (2.15 ms of audio); the recording is
// filled block by block up to ten minutes, as fast as the machine can.
void bench_capture_and_level() {
  const uint32_t rate = 48000;
  constexpr size_t kChannels = 2;
  constexpr size_t kFrames = 103;
  const double block_seconds = static_cast<double>(kFrames) / rate;
  SampleBuffer buffer = make_sample_buffer(rate);
  LevelSource source;
  set_level_source(source, LevelSourceContent{buffer, rate});
  CaptureBinding binding{buffer, kChannels};
  std::vector<float> block(kFrames * kChannels);
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
  for (float& sample : block)
    sample = noise(generator);

  // The poller runs beside the capture all the time, as the page's 100 ms
  // timer would, but without pausing, to find the worst case.
  // Besides the wall time, which a busy machine stretches by preempting the
  // poller, it counts the poll's own processor time and the polls that
  // slept (a voluntary context switch: a wait for a lock).
  std::atomic<bool> capturing{true};
  double worst_poll = 0.0;
  double worst_cpu = 0.0;
  size_t polls = 0;
  size_t slept = 0;
  std::thread poller([&] {
    float sink = 0.0f;
    while (capturing.load()) {
      rusage before{};
      getrusage(RUSAGE_THREAD, &before);
      timespec cpu_before{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
      const auto start = Clock::now();
      sink += input_level(source);
      worst_poll = std::max(worst_poll, seconds_since(start));
      timespec cpu_after{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
      rusage after{};
      getrusage(RUSAGE_THREAD, &after);
      worst_cpu = std::max(worst_cpu, (cpu_after.tv_sec - cpu_before.tv_sec) +
                                          (cpu_after.tv_nsec - cpu_before.tv_nsec) * 1e-9);
      if (after.ru_nvcsw != before.ru_nvcsw)
        ++slept;
      ++polls;
    }
    if (sink < 0)
      std::printf("!");
  });

  const size_t total_blocks = buffer->frame_limit / kFrames;
  const size_t sample_blocks = 2000;
  const std::vector<double> marks_minutes = {1.0, 5.0, 9.95};
  std::vector<double> mean_at(marks_minutes.size()), worst_at(marks_minutes.size());
  size_t next_mark = 0;
  for (size_t b = 0; b < total_blocks; ++b) {
    const double minutes = b * block_seconds / 60.0;
    const bool timed = next_mark < marks_minutes.size() && minutes >= marks_minutes[next_mark];
    if (!timed) {
      capture_callback_f32(binding, block);
      continue;
    }
    double sum = 0.0, worst = 0.0;
    for (size_t i = 0; i < sample_blocks && b < total_blocks; ++i, ++b) {
      const auto start = Clock::now();
      capture_callback_f32(binding, block);
      const double took = seconds_since(start);
      sum += took;
      worst = std::max(worst, took);
    }
    mean_at[next_mark] = sum / sample_blocks;
    worst_at[next_mark] = worst;
    ++next_mark;
  }
  capturing = false;
  poller.join();
  for (size_t m = 0; m < marks_minutes.size(); ++m)
    std::printf(
        "capture, block of %zu stereo frames at %.0f min of audio: %.2f us mean, %.1f us worst "
        "(%.3f%% of the block's %.2f ms; goal flat and < 5%%)\n",
        kFrames, marks_minutes[m] < 9.9 ? marks_minutes[m] : 10.0, mean_at[m] * 1e6,
        worst_at[m] * 1e6, 100.0 * mean_at[m] / block_seconds, block_seconds * 1e3);
  std::printf("dictation_level during ten minutes of capture at 48 kHz: worst %.1f us wall, "
              "%.1f us processor, %zu of %zu polls slept (goal < 1 ms, none slept)\n",
              worst_poll * 1e6, worst_cpu * 1e6, slept, polls);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool transcription = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--skip-transcription") == 0)
      transcription = false;
  }
  tavrel::stt::testing::TempFolder folder;
  bench_resampler();
  bench_sha256(folder.path());
  bench_capture_and_level();
  if (transcription)
    bench_transcription(folder.path(), runs);
  return 0;
}
