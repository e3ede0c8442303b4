/*
 * Fetches the voice model into a partial file, checks it, and only then puts it in the place of
 * the installed one. `download_model_task` admits one download at a time through an atomic flag
 * and hands the work to `fetch_and_install`. The HTTP client's callbacks write the body and note
 * in a shared `Transfer` why they stopped, which is read back once the request has returned. The
 * order verify, replace, record matters: a model that fails its check never displaces the one in
 * use.
 */
#include "download.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "model_files.h"
#include "os_error.h"
#include "platform/http.h"
#include "platform/stdio_file.h"

namespace tavrel::stt {

namespace fs = std::filesystem;

namespace {

void emit_download_progress(const DownloadProgressEmitter& emit, uint64_t received,
                            uint64_t total) {
  if (!emit)
    return;
  try {
    emit(make_download_progress(received, total));
  } catch (...) {
    // A window that cannot take the event does not stop the download.
  }
}

// What the transfer callbacks share with the job.
struct Transfer {
  // Both references are borrowed from the caller of `fetch_and_install`, so they must outlive the
  // request.
  VoiceInput& voice;
  const DownloadProgressEmitter& emit;
  fs::path partial_path;
  platform::StdioFile partial;
  uint64_t received = 0;
  // The value of `received` at the last progress event; the distance between the two spaces out
  // the events.
  uint64_t last_reported = 0;
  bool cancelled = false;
  // A failure of our own (writing, or a body past the expected size) that
  // ended the transfer, and whether the partial file must go with it.
  std::optional<std::string> failure;
  bool remove_partial = false;
};

// The body's first bytes (or its end, for an empty body) create the partial
// file, so that a refused request leaves an older partial file untouched.
bool open_partial(Transfer& transfer) {
  // Mode "wb" empties an older partial file, so a download starts from byte 0 and is never
  // resumed.
  transfer.partial = platform::open_stdio_file(transfer.partial_path, "wb");
  if (!transfer.partial) {
    transfer.failure = "Could not save the local voice model: " + last_os_error_text();
    return false;
  }
  emit_download_progress(transfer.emit, 0, transfer.voice.model.bytes);
  return true;
}

// Returning false ends the transfer. Each such path first sets `cancelled` or `failure`, so that
// `fetch_and_install` can tell its own stop from a network error.
bool on_body_bytes(Transfer& transfer, std::string_view piece) {
  const char* data = piece.data();
  const size_t length = piece.size();
  if (!transfer.partial && !open_partial(transfer))
    return false;
  if (transfer.voice.cancel_download.load()) {
    transfer.cancelled = true;
    return false;
  }
  const uint64_t total = transfer.voice.model.bytes;
  // An endless or oversized body must not fill the disk.
  if (transfer.received + length > total) {
    transfer.failure = "Could not download the local voice model: The server sent more than " +
                       std::to_string(total) + " bytes.";
    transfer.remove_partial = true;
    return false;
  }
  if (length > 0 && std::fwrite(data, 1, length, transfer.partial.get()) != length) {
    transfer.failure = "Could not save the local voice model: " + last_os_error_text();
    return false;
  }
  transfer.received += length;
  // The total is reported even when the last step is shorter than `PROGRESS_STEP_BYTES`, so the
  // page sees the count reach its end.
  if (transfer.received == total ||
      transfer.received - transfer.last_reported >= PROGRESS_STEP_BYTES) {
    emit_download_progress(transfer.emit, transfer.received, total);
    transfer.last_reported = transfer.received;
  }
  return true;
}

// Asked by the client about once a second even while no byte arrives, so a
// cancel also ends a stalled transfer.
bool transfer_cancelled(Transfer& transfer) {
  // The flag is only read here; `DownloadFlagsGuard` clears it when the job ends.
  if (transfer.voice.cancel_download.load()) {
    transfer.cancelled = true;
    return true;
  }
  return false;
}

// For clean-up where a failure must not hide the result already decided; a file that does not
// exist is no error either.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

Status fetch_and_install(VoiceInput& voice, const DownloadProgressEmitter& emit) {
  const fs::path folder = voice.model_path.parent_path();
  // A model path that is a bare file name has no parent, so there is no folder to create.
  if (folder.empty())
    return make_error("Could not determine the local model directory.");
  std::error_code folder_error;
  fs::create_directories(folder, folder_error);
  if (folder_error)
    return make_error("Could not create model directory: " + os_error_text(folder_error));

  Transfer transfer{.voice = voice, .emit = emit, .partial_path = voice.partial_path()};
  net::HttpGetOptions options;
  options.url = voice.model.url;
  options.allow_plain_http = true;
  options.max_redirects = static_cast<int>(DOWNLOAD_MAX_REDIRECTS);
  options.connect_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
      DOWNLOAD_CONNECT_TIMEOUT);
  options.stall_timeout =
      std::chrono::duration_cast<std::chrono::milliseconds>(DOWNLOAD_READ_TIMEOUT);
  // The model host is reached directly, whatever proxy the environment names.
  options.use_system_proxy = false;
  options.fail_on_error_status = true;
  options.buffer_bytes = static_cast<size_t>(DOWNLOAD_CHUNK_BYTES);
  net::HttpGetHandler handler;
  handler.on_body = [&transfer](std::string_view piece) { return on_body_bytes(transfer, piece); };
  handler.cancelled = [&transfer] { return transfer_cancelled(transfer); };
  const net::HttpGetResult outcome = net::http_get(options, handler);

  // Our own reasons are looked at before `outcome`, because a transfer stopped by a callback would
  // otherwise be reported as a download error. The file is closed before it is removed, since
  // Windows may refuse to delete an open one. A cancel also removes a partial file left by an
  // earlier run.
  if (transfer.cancelled) {
    transfer.partial.reset();
    remove_quietly(transfer.partial_path);
    return make_error("Voice model download canceled.");
  }
  if (transfer.failure) {
    transfer.partial.reset();
    // Only an oversized body sets this; after a failed write the partial file stays until the next
    // download overwrites it.
    if (transfer.remove_partial)
      remove_quietly(transfer.partial_path);
    return make_error(*transfer.failure);
  }
  if (!outcome.complete) {
    transfer.partial.reset();
    return make_error("Could not download the local voice model: " + outcome.error);
  }
  // A complete but empty body may never have opened the file. It is created here so that the check
  // below judges it like any other download.
  if (!transfer.partial && !open_partial(transfer))
    return make_error(transfer.failure.value_or("Could not save the local voice model."));
  // `release` hands the handle over, so it is not closed a second time. Closing flushes the
  // buffered bytes, so a full disk may show up only here, and the file must be complete before it
  // is verified.
  if (std::fclose(transfer.partial.release()) != 0)
    return make_error("Could not save the local voice model: " + last_os_error_text());

  Status checked = verify_model_file(transfer.partial_path, voice.model);
  if (checked.is_error())
    return checked;

  std::error_code error;
  // `symlink_status` does not follow links, so a link whose target is missing is found too, and
  // the link itself is removed, not its target.
  if (fs::exists(fs::symlink_status(voice.model_path, error))) {
    // False without an error means that the file had already gone, which is as good as removed.
    if (!fs::remove(voice.model_path, error) && error)
      return make_error("Could not replace the local voice model: " + os_error_text(error));
  }
  fs::rename(transfer.partial_path, voice.model_path, error);
  if (error)
    return make_error("Could not install the local voice model: " + os_error_text(error));
  // Written after the rename because it describes the file at its final path. If this fails, the
  // new model stays in place but the task reports an error.
  Status recorded =
      write_verification_record(voice.model_path, voice.verification_record_path, voice.model);
  if (recorded.is_error())
    return recorded;
  remove_quietly(voice.test_marker_path);
  // Repeats the full count: the event sent at the end of the transfer came before the check and
  // the installation.
  emit_download_progress(emit, voice.model.bytes, voice.model.bytes);
  return Status::ok();
}

}  // namespace

// Runs on every way out of the download, exceptions included, so a failed job does not block the
// next one.
DownloadFlagsGuard::~DownloadFlagsGuard() {
  m_voice.download_in_progress.store(false);
  m_voice.cancel_download.store(false);
}

nlohmann::ordered_json make_download_progress(uint64_t downloaded_bytes, uint64_t total_bytes) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["downloaded_bytes"] = downloaded_bytes;
  payload["total_bytes"] = total_bytes;
  return payload;
}

Result<nlohmann::ordered_json> download_model_task(VoiceInput& voice,
                                                   const DownloadProgressEmitter& emit_progress) {
  // A model that is already verified needs no request, and no progress event is sent.
  if (voice_input_status(voice).model_verified)
    return dictation_status(voice);
  bool idle = false;
  // Test and claim are one atomic step, so of two simultaneous calls just one goes on. The loser
  // returns before a guard exists and leaves the running download's flags alone.
  if (!voice.download_in_progress.compare_exchange_strong(idle, true))
    return make_error("The local voice model is already downloading.");
  Status installed;
  {
    // The block ends the guard before `dictation_status` is called, so that status is taken after
    // this job has cleared its flags.
    DownloadFlagsGuard flags(voice);
    // Drops a cancel request made before this download began, which would otherwise stop it at
    // once.
    voice.cancel_download.store(false);
    installed = fetch_and_install(voice, emit_progress);
  }
  if (installed.is_error())
    return make_error(installed.error());
  return dictation_status(voice);
}

}  // namespace tavrel::stt
