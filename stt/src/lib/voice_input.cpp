/*
 * Sets up the shared state of dictation and reports on it. create_voice_input starts the audio
 * worker and ties it to the VoiceInput through a command channel and shared objects.
 * voice_input_status works its answer out afresh on each call from the files beside the model and
 * from the shared flags, and make_dictation_status turns that into JSON. The model counts as
 * verified when its size, the recorded digest and the recorded modification time all match; its
 * contents are not hashed here.
 */
#include "voice_input.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>

#include "text.h"

namespace tavrel::stt {

namespace fs = std::filesystem;

ModelDescription production_model() {
  return ModelDescription{std::string(MODEL_URL), MODEL_BYTES, std::string(MODEL_SHA256),
                          base_en_hyper_parameters()};
}

// Only the last extension is replaced and the missing dot is added: "voice.bin" with "bin.part"
// becomes "voice.bin.part", in the same directory.
fs::path model_companion_path(const fs::path& model_path, std::string_view extension) {
  fs::path companion = model_path;
  companion.replace_extension(std::string(extension));
  return companion;
}

// The companion paths are computed from the member model_path, and members are initialised in the
// order of their declaration, so model_path must stay declared before them.
VoiceInput::VoiceInput(Sender<WorkerCommand> worker_commands_end, const fs::path& models_dir,
                       std::shared_ptr<RecordingFlag> recording_flag,
                       std::shared_ptr<LevelSource> level, ModelDescription description)
    : worker_commands(std::move(worker_commands_end)),
      model_path(models_dir / std::string(MODEL_FILE_NAME)),
      verification_record_path(model_companion_path(model_path, "bin.verified")),
      test_marker_path(model_companion_path(model_path, "bin.ready")),
      recording(std::move(recording_flag)),
      level_source(std::move(level)),
      model(std::move(description)) {}

fs::path VoiceInput::partial_path() const {
  return model_companion_path(model_path, "bin.part");
}

std::shared_ptr<VoiceInput> create_voice_input(const fs::path& models_dir, ModelDescription model) {
  auto [sender, receiver] = make_channel<WorkerCommand>();
  auto recording = std::make_shared<RecordingFlag>(false);
  auto level_source = std::make_shared<LevelSource>();
  auto limit_hook = std::make_shared<RecordingLimitHook>();
  // The thread is detached and gets its own shared pointers, so the flag, the level source and the
  // hook stay alive for it even after the VoiceInput is gone. The moves below empty only this
  // function's pointers.
  std::thread(audio_worker_thread_entry, std::move(receiver), recording, level_source, limit_hook)
      .detach();
  auto voice = std::make_shared<VoiceInput>(std::move(sender), models_dir, std::move(recording),
                                            std::move(level_source), std::move(model));
  voice->recording_limit_hook = std::move(limit_hook);
  return voice;
}

// Milliseconds since 1970 with the fraction cut off: 1.9996 s gives 1999. The recorded time is
// compared for equality, so it has to be cut the same way. Times before 1970 give nothing, as they
// would wrap in the unsigned result.
std::optional<uint64_t> modification_time_ms(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error)
    return std::nullopt;
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  if (since_epoch < decltype(since_epoch)::zero())
    return std::nullopt;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

namespace {

// Cuts the next line off `text`: up to a line feed, which is dropped together
// with one carriage return right before it. A carriage return that does not
// precede a line feed stays part of the line.
std::optional<std::string_view> take_line(std::string_view& text) {
  // Empty text means that no line is left, while a text of just "\n" still yields one empty line.
  if (text.empty())
    return std::nullopt;
  const size_t feed = text.find('\n');
  std::string_view line = text.substr(0, feed);
  // The last line may lack its line feed; it then keeps a carriage return at its end.
  if (feed == std::string_view::npos) {
    text = {};
    return line;
  }
  text.remove_prefix(feed + 1);
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return line;
}

// The recorded time: an optional "+" and then only decimal digits. A value
// past 64 bits is well formed but can never equal a file's time, so it reads
// as no match, just as an unreadable one does.
std::optional<uint64_t> parse_recorded_time(std::string_view line) {
  if (!line.empty() && line.front() == '+')
    line.remove_prefix(1);
  // Catches an empty line as well as a lone "+", which would otherwise read as 0.
  if (line.empty())
    return std::nullopt;
  uint64_t value = 0;
  for (char c : line) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so nothing wraps. For 1844674407370955161 a next digit of 5 just
    // fits and gives the largest 64-bit value, while a 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool names_regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<uint64_t> file_size_of(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error))
    return std::nullopt;
  const uintmax_t size = fs::file_size(path, error);
  if (error)
    return std::nullopt;
  return static_cast<uint64_t>(size);
}

std::optional<std::string> read_small_text_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad())
    return std::nullopt;
  return content;
}

}  // namespace

// The record holds the digest on its first line and the time on its second; anything after them is
// ignored. The digest must match byte for byte, letter case included, but the time is compared as
// a number, so "+042" equals 42. A file time that could not be read never matches.
bool verification_record_matches(std::string_view record, std::string_view expected_sha256,
                                 std::optional<uint64_t> model_mtime_ms) {
  if (validate_utf8(record).has_value())
    return false;
  std::optional<std::string_view> digest_line = take_line(record);
  if (!digest_line || *digest_line != expected_sha256)
    return false;
  std::optional<std::string_view> time_line = take_line(record);
  if (!time_line)
    return false;
  std::optional<uint64_t> recorded = parse_recorded_time(*time_line);
  return recorded && model_mtime_ms && *recorded == *model_mtime_ms;
}

VoiceInputStatus voice_input_status(VoiceInput& voice) {
  VoiceInputStatus status;
  status.model_installed = names_regular_file(voice.model_path);
  if (status.model_installed) {
    std::optional<uint64_t> size = file_size_of(voice.model_path);
    // The cheap size test comes first, so the record is not even read for a model of the wrong
    // length.
    if (size && *size == voice.model.bytes) {
      // The file's current time takes part, so a model that was rewritten or merely touched since
      // the record was made no longer counts as verified.
      if (std::optional<std::string> record = read_small_text_file(voice.verification_record_path))
        status.model_verified = verification_record_matches(*record, voice.model.sha256,
                                                            modification_time_ms(voice.model_path));
    }
    // The marker alone is not enough: one left over from an earlier model has no effect until the
    // present file is verified.
    status.test_passed = status.model_verified && names_regular_file(voice.test_marker_path);
  }
  {
    // The braces release the lock right after the flag is read. A poisoned lock reads as not
    // recording, as it does in start_recording.
    auto recording = voice.recording->lock();
    status.recording = !recording.is_poisoned() && *recording;
  }
  status.download_in_progress = voice.download_in_progress.load();
  status.model_name = std::string(MODEL_LABEL);
  status.model_bytes = voice.model.bytes;
  return status;
}

// The ordered type writes the keys in the order they are set here.
nlohmann::ordered_json make_dictation_status(const VoiceInputStatus& status,
                                             const platform::VoiceCompatibility& compatibility) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["recording"] = status.recording;
  json["model_installed"] = status.model_installed;
  json["model_verified"] = status.model_verified;
  json["test_passed"] = status.test_passed;
  json["download_in_progress"] = status.download_in_progress;
  json["model_name"] = status.model_name;
  json["model_bytes"] = status.model_bytes;
  json["supported"] = compatibility.supported;
  json["device_summary"] = compatibility.device_summary;
  // The key is present in either case, and is null for a supported device even when a reason was
  // supplied.
  if (compatibility.compatibility_reason && !compatibility.supported)
    json["compatibility_reason"] = *compatibility.compatibility_reason;
  else
    json["compatibility_reason"] = nullptr;
  return json;
}

nlohmann::ordered_json dictation_status(VoiceInput& voice) {
  VoiceInputStatus status = voice_input_status(voice);
  return make_dictation_status(status, platform::voice_input_compatibility());
}

Result<std::string> serialize_dictation_status(const nlohmann::ordered_json& status) {
  // dump throws when a string is not valid UTF-8; the caller gets an error result instead of the
  // exception.
  try {
    return status.dump();
  } catch (const nlohmann::json::exception& error) {
    return make_error(std::string("Could not encode the dictation status: ") + error.what());
  }
}

float input_level(VoiceInput& voice) {
  return input_level(*voice.level_source);
}

}  // namespace tavrel::stt
