/*
 * Checks, records and removes the voice model's files, with each failure returned as text. The
 * full check compares the size, then streams the file through SHA-256, and the verification job
 * writes its record only after that check has passed, then answers with the status. Saving the
 * test result asks the same status whether the model is verified, so the working order is check,
 * record, marker. Paths, flags and the expected digest come from the shared VoiceInput; nothing is
 * kept here between calls.
 */
#include "model_files.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "os_error.h"
#include "platform/digest.h"
#include "platform/stdio_file.h"
#include "recording.h"

namespace tavrel::stt {

namespace fs = std::filesystem;

namespace {

// Creates or truncates the file and writes all of `content`.
Status write_file_in_place(const fs::path& path, std::string_view content) {
  platform::StdioFile file = platform::open_stdio_file(path, "wb");
  if (!file)
    return make_error(last_os_error_text());
  if (!content.empty() &&
      std::fwrite(content.data(), 1, content.size(), file.get()) != content.size())
    return make_error(last_os_error_text());
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show up here.
  // release() gives up the handle so that its owner does not close it a second time.
  if (std::fclose(file.release()) != 0)
    return make_error(last_os_error_text());
  return Status::ok();
}

enum class HashFailure { Open, Read };

// Hashes the whole file; on failure says whether opening or reading failed.
Result<std::string> hash_file(const fs::path& path, HashFailure& failure) {
  platform::StdioFile file = platform::open_stdio_file(path, "rb");
  if (!file) {
    failure = HashFailure::Open;
    return make_error(last_os_error_text());
  }
  crypto::Sha256 digest;
  if (!digest.ready()) {
    // A digest that cannot start counts as a read failure, so verify_model_file words it as "Could
    // not verify" and not as "Could not read".
    failure = HashFailure::Read;
    return make_error("the SHA-256 digest is not available");
  }
  std::vector<unsigned char> buffer(HASH_CHUNK_BYTES);
  while (true) {
    const size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (read > 0)
      digest.update(buffer.data(), read);
    // fread returns less than asked only at the end of the file or on an error, and ferror tells
    // the two apart. A file of exactly 131072 bytes needs a second read, which returns 0 and ends
    // the loop.
    if (read < buffer.size()) {
      if (std::ferror(file.get())) {
        failure = HashFailure::Read;
        return make_error(last_os_error_text());
      }
      break;
    }
  }
  Result<std::string> raw = digest.finish();
  if (raw.is_error()) {
    failure = HashFailure::Read;
    return std::move(raw).take_error();
  }
  return crypto::to_lower_hex(raw.value());
}

}  // namespace

Result<std::string> sha256_file_hex(const fs::path& path) {
  // Filled in because hash_file needs it; callers of this function get only the error text, not
  // which step failed.
  HashFailure failure = HashFailure::Read;
  return hash_file(path, failure);
}

Status verify_model_file(const fs::path& path, const ModelDescription& model) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (error)
    return make_error("Could not read the local voice model: " + os_error_text(error));
  if (size != model.bytes)
    return make_error("The local voice model is incomplete (" + std::to_string(size) + " of " +
                      std::to_string(model.bytes) + " bytes).");
  HashFailure failure = HashFailure::Read;
  Result<std::string> digest = hash_file(path, failure);
  if (digest.is_error()) {
    if (failure == HashFailure::Open)
      return make_error("Could not read the local voice model: " + digest.error());
    return make_error("Could not verify the local voice model: " + digest.error());
  }
  if (digest.value() != model.sha256)
    return make_error(
        "The local voice model failed its checksum. Repair the download in Settings.");
  return Status::ok();
}

Status write_verification_record(const fs::path& model_path, const fs::path& record_path,
                                 const ModelDescription& model) {
  std::optional<uint64_t> written_ms = modification_time_ms(model_path);
  if (!written_ms)
    return make_error("Could not read the installed voice model timestamp.");
  // The digest is the expected one from the model description, not one computed here, so this must
  // run only after verify_model_file has passed.
  const std::string record = model.sha256 + "\n" + std::to_string(*written_ms) + "\n";
  Status written = write_file_in_place(record_path, record);
  if (written.is_error())
    return make_error("Could not record voice model verification: " + written.error());
  return Status::ok();
}

Status mark_test_passed(VoiceInput& voice) {
  if (!voice_input_status(voice).model_verified)
    return make_error("Verify the local voice model before testing it.");
  Status written = write_file_in_place(voice.test_marker_path, "ready");
  if (written.is_error())
    return make_error("Could not save the voice input test result: " + written.error());
  return Status::ok();
}

Status delete_model_files(VoiceInput& voice) {
  voice.cancel_download.store(true);
  cancel_recording(voice);
  const fs::path paths[] = {voice.model_path, voice.partial_path(), voice.verification_record_path,
                            voice.test_marker_path};
  for (const fs::path& path : paths) {
    std::error_code error;
    (void)fs::symlink_status(path, error);
    if (error)
      continue;
    // A file that is already gone makes remove return false without an error, which is no failure.
    // A real failure returns at once and leaves the later paths in place.
    if (!fs::remove(path, error) && error)
      return make_error("Could not remove " + path.string() + ": " + os_error_text(error));
  }
  return Status::ok();
}

Result<nlohmann::ordered_json> verify_model_task(VoiceInput& voice) {
  Status checked = verify_model_file(voice.model_path, voice.model);
  if (checked.is_error())
    return make_error(checked.error());
  Status recorded =
      write_verification_record(voice.model_path, voice.verification_record_path, voice.model);
  if (recorded.is_error())
    return make_error(recorded.error());
  return dictation_status(voice);
}

}  // namespace tavrel::stt
