/*
 * Turns 16 kHz samples into trimmed English text with whisper.cpp, loading and freeing the model
 * on each call. transcribe_16k runs the model check, creates a context and a separate state,
 * recognises with greedy parameters and joins the segments after checking each as UTF-8. Failures
 * that the library reports come back as error sentences, and the two holders free its objects on
 * every return path.
 */
#include "transcription.h"

#include <whisper.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/text.h"
#include "text.h"

namespace tavrel::stt {

namespace fs = std::filesystem;

namespace {

struct ContextDeleter {
  void operator()(whisper_context* context) const { whisper_free(context); }
};
struct StateDeleter {
  void operator()(whisper_state* state) const { whisper_free_state(state); }
};
using ContextHolder = std::unique_ptr<whisper_context, ContextDeleter>;
using StateHolder = std::unique_ptr<whisper_state, StateDeleter>;

// Shared by the context and the state failure; the words put before it tell the two apart.
constexpr const char* kContextFailure = "Failed to create a new whisper context.";

// whisper.cpp reports every load and run step on standard error; the host
// keeps standard error for its own few lines.
void silence_library_log() {
  // The log hook belongs to the whole process, so it is set once even when several threads
  // transcribe.
  static std::once_flag once;
  std::call_once(once, [] { whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr); });
}

whisper_context_params make_context_params() {
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  params.flash_attn = false;
  params.gpu_device = 0;
  params.dtw_token_timestamps = false;
  params.dtw_aheads_preset = WHISPER_AHEADS_NONE;
  params.dtw_n_top = -1;
  params.dtw_aheads = {0, nullptr};
  params.dtw_mem_size = 134217728;
  return params;
}

// The language pointer is kept in the returned struct, so it must outlive the run, as a literal
// does. Printing stays off because standard output carries the answer in the helper process, and
// stray text there would displace the tag byte.
whisper_full_params make_full_params() {
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.greedy.best_of = 1;
  params.language = "en";
  params.translate = false;
  params.print_special = false;
  params.print_progress = false;
  params.print_realtime = false;
  params.suppress_blank = true;
  return params;
}

// Follows symbolic links and accepts whatever exists and is not a directory. A status that cannot
// be read counts as no file.
bool names_existing_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// The path as UTF-8 text, or nothing when it is not valid text.
std::optional<std::string> path_as_utf8(const fs::path& path) {
#ifdef _WIN32
  try {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::system_error&) {
    return std::nullopt;
  }
#else
  const std::string& text = path.native();
  // A POSIX path is plain bytes, so it has to be checked rather than converted.
  if (validate_utf8(text).has_value())
    return std::nullopt;
  return text;
#endif
}

}  // namespace

// The order decides which sentence the user sees: a missing file is reported before an unreadable
// path, and both before a damaged structure.
Status check_model_before_loading(const fs::path& model_path,
                                  const std::optional<WhisperHyperParameters>& layout) {
  if (!names_existing_file(model_path))
    return make_error("The local voice model is not installed yet.");
  if (!path_as_utf8(model_path))
    return make_error("The local voice model path is not valid text.");
  // whisper.cpp ends the process on some damaged headers; the check refuses
  // every value it cannot load safely.
  return check_model_structure(model_path, layout);
}

Result<std::string> transcribe_16k(std::span<const float> samples, const fs::path& model_path,
                                   const std::optional<WhisperHyperParameters>& layout) {
  if (Status usable = check_model_before_loading(model_path, layout); usable.is_error())
    return make_error(usable.error());
  std::optional<std::string> path_text = path_as_utf8(model_path);
  if (!path_text)
    return make_error("The local voice model path is not valid text.");

  silence_library_log();
  ContextHolder context(
      whisper_init_from_file_with_params_no_state(path_text->c_str(), make_context_params()));
  if (!context)
    return make_error(std::string("Could not load the local voice model: ") + kContextFailure);
  // Declared after the context, the state is destroyed first, while the context it was made from
  // still exists.
  StateHolder state(whisper_init_state(context.get()));
  if (!state)
    return make_error(std::string("Could not prepare transcription: ") + kContextFailure);

  whisper_full_params params = make_full_params();
  // Tested only after loading, so a model that cannot be loaded is reported ahead of an empty
  // buffer.
  if (samples.empty())
    return make_error(kEmptyInput);
  // The recogniser counts samples in a signed 32-bit integer; the recording
  // limit keeps every real recording far below it.
  if (samples.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return make_error(
        "Could not transcribe the recording: The recording is too long to transcribe.");
  const int result = whisper_full_with_state(context.get(), state.get(), params, samples.data(),
                                             static_cast<int>(samples.size()));
  if (result != 0)
    return make_error(
        "Could not transcribe the recording: Generic whisper error. Varies depending on the "
        "function. Error code: " +
        std::to_string(result));

  std::string transcript;
  const int segments = whisper_full_n_segments_from_state(state.get());
  for (int i = 0; i < segments; ++i) {
    const char* text = whisper_full_get_segment_text_from_state(state.get(), i);
    // A string_view must not be built from a null pointer, so a missing text counts as an empty
    // segment.
    std::string_view segment = text ? std::string_view(text) : std::string_view();
    // One bad segment fails the whole transcript. The reported index counts from the start of that
    // segment, not of the transcript.
    if (std::optional<Utf8Error> invalid = validate_utf8(segment))
      return make_error("Could not read the transcript: " + describe_whisper_utf8_error(*invalid));
    transcript += segment;
  }
  // Segments are joined with no separator, so the spaces between them are the library's own. The
  // trimmed part is copied because `transcript` ends here.
  return std::string(text::trim_unicode_whitespace(transcript));
}

}  // namespace tavrel::stt
