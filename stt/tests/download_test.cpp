// The model download against a loopback HTTP server of the test's own.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <random>

#include "stt/src/lib/download.h"
#include "stt/src/lib/model_files.h"
#include "support/loopback_http_server.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::eventually;
using testing::http_head;
using testing::http_response;
using testing::HttpConnection;
using testing::HttpRequest;
using testing::LoopbackHttpServer;
using testing::read_file;
using testing::VoiceFixture;
using testing::write_file;

// A three-megabyte "model", large enough for several progress steps.
const std::string& model_bytes() {
  // Built once and shared by all tests. The fixed seed gives the same bytes on every run, and
  // random content means a lost or misplaced piece changes the digest.
  static const std::string bytes = [] {
    std::string content(3 * 1024 * 1024 + 123, '\0');
    std::mt19937 generator(7);
    for (char& c : content)
      c = static_cast<char>(generator() & 0xFF);
    return content;
  }();
  return bytes;
}

// Hashes the good content through a temporary file with the library's own function, once, and
// keeps the result for later tests.
std::string model_digest() {
  static const std::string digest = [] {
    testing::TempFolder dir;
    write_file(dir / "model", model_bytes());
    return sha256_file_hex(dir / "model").value();
  }();
  return digest;
}

// The request path chooses how the server behaves, from a good answer to a stalled or endless one.
// A test picks the behaviour through the address in its model description.
class ModelServer {
 public:
  ModelServer()
      : m_server([this](const HttpRequest& request, HttpConnection& connection) {
          serve(request, connection);
        }) {}
  // Lets a handler that is still waiting in the stall finish before the server member is
  // destroyed.
  ~ModelServer() { release_stall(); }

  // The size and digest are those of the good content whatever the path, so a path that serves
  // something else must be caught by the download.
  ModelDescription model_at(const std::string& path) const {
    return ModelDescription{m_server.url(path), model_bytes().size(), model_digest()};
  }
  int requests_seen() const { return m_server.requests_seen(); }
  void release_stall() { m_stall_released = true; }

 private:
  void serve(const HttpRequest& request, HttpConnection& connection) {
    const std::string& body = model_bytes();
    const std::string& path = request.path;
    if (path == "/model") {
      connection.send(http_response("200 OK", body));
    } else if (path == "/short") {
      connection.send(http_response("200 OK", body.substr(0, body.size() - 1)));
    } else if (path == "/wrong") {
      std::string changed = body;
      // Flips one bit in the middle and keeps the length, so the size check passes and the digest
      // alone can find it.
      changed[changed.size() / 2] ^= 0x01;
      connection.send(http_response("200 OK", changed));
    } else if (path == "/stall") {
      // Part of the body, then nothing until the test lets go.
      connection.send(http_head("200 OK", body.size()));
      connection.send(std::string_view(body).substr(0, 700 * 1024));
      // Waits at most 6000 * 10 ms, one minute, so that a failed test cannot hold the server for
      // ever.
      for (int i = 0; i < 6000 && !m_stall_released && !connection.is_stopping(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (path == "/endless") {
      // No Content-Length is sent, so the client cannot know the size beforehand and has to count
      // what arrives.
      connection.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      const std::string chunk(64 * 1024, 'z');
      // Bounded: at most ten times the model, or until the client hangs up.
      for (size_t sent = 0; sent < 10 * body.size(); sent += chunk.size())
        if (!connection.send(chunk))
          break;
    } else if (path.rfind("/redirect/", 0) == 0) {
      // The prefix is ten characters long. The number counts down to 0, which leads to the model,
      // so /redirect/4 makes five redirects and /redirect/5 makes six.
      const int hops = std::stoi(path.substr(10));
      const std::string next = hops == 0 ? "/model" : "/redirect/" + std::to_string(hops - 1);
      connection.send(http_response("302 Found", "", "Location: " + next + "\r\n"));
    } else {
      connection.send(http_response("404 Not Found", "no such file"));
    }
  }

  // Declared before the server so that it exists before the first request can be served and
  // outlives the last one.
  std::atomic<bool> m_stall_released{false};
  LoopbackHttpServer m_server;
};

// Collects the progress events a download sends.
struct ProgressLog {
  // The download may run on another thread while the test reads the events, so the methods here
  // take this lock.
  std::mutex mutex;
  std::vector<nlohmann::ordered_json> events;

  DownloadProgressEmitter emitter() {
    // The emitter keeps a pointer to this log, so the log must outlive the download that uses it.
    return [this](const nlohmann::ordered_json& payload) {
      std::lock_guard lock(mutex);
      events.push_back(payload);
    };
  }
  std::vector<uint64_t> received() {
    std::lock_guard lock(mutex);
    std::vector<uint64_t> values;
    for (auto& event : events)
      values.push_back(event["downloaded_bytes"].get<uint64_t>());
    return values;
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

TEST(ModelDownload, ReplacesAnOldModelAndReportsProgress) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/model"));
  VoiceInput& voice = *fixture.voice;
  const uint64_t total = model_bytes().size();
  write_file(voice.model_path, "an old, unverified model");
  write_file(voice.test_marker_path, "ready");
  // The leftover is larger than the whole model; if it were appended to or overwritten without
  // being cut, the size and digest would be wrong.
  write_file(voice.partial_path(), std::string(5 * 1024 * 1024, 'p'));  // Left by an earlier try.
  voice.cancel_download = true;  // A cancel asked for before the download is forgotten.

  ProgressLog progress;
  Result<nlohmann::ordered_json> status = download_model_task(voice, progress.emitter());
  ASSERT_TRUE(status.is_ok()) << status.error();
  EXPECT_EQ(status.value()["model_verified"], true);
  // The marker of a passed test belonged to the old model, so replacing the model must remove it.
  EXPECT_EQ(status.value()["test_passed"], false);
  EXPECT_EQ(status.value()["download_in_progress"], false);
  EXPECT_EQ(read_file(voice.model_path), model_bytes());
  EXPECT_FALSE(std::filesystem::exists(voice.partial_path()));
  EXPECT_FALSE(std::filesystem::exists(voice.test_marker_path));
  // The record holds the digest and the model's modification time in milliseconds, one per line,
  // so a file changed later no longer matches it.
  EXPECT_EQ(read_file(voice.verification_record_path),
            model_digest() + "\n" + std::to_string(*modification_time_ms(voice.model_path)) + "\n");
  EXPECT_FALSE(voice.cancel_download.load());

  std::vector<uint64_t> received = progress.received();
  ASSERT_GE(received.size(), 8u);
  EXPECT_EQ(received.front(), 0u);
  // The total is reported twice at the end, which is why the loop below stops before the last
  // event.
  EXPECT_EQ(received[received.size() - 1], total);
  EXPECT_EQ(received[received.size() - 2], total);
  for (size_t i = 1; i + 1 < received.size(); ++i) {
    EXPECT_GT(received[i], received[i - 1]);
    // The step that reaches the total may be shorter than a full step, as it carries whatever
    // remains.
    if (received[i] != total) {
      EXPECT_GE(received[i] - received[i - 1], PROGRESS_STEP_BYTES);
    }
  }
  EXPECT_EQ(progress.events.front().dump(),
            "{\"downloaded_bytes\":0,\"total_bytes\":" + std::to_string(total) + "}");
}

TEST(ModelDownload, AVerifiedModelIsNotFetchedAgain) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/model"));
  VoiceInput& voice = *fixture.voice;
  write_file(voice.model_path, model_bytes());
  // Verifying the good file is what makes the following download return at once, with no request
  // and no event.
  ASSERT_TRUE(verify_model_task(voice).is_ok());
  ProgressLog progress;
  Result<nlohmann::ordered_json> status = download_model_task(voice, progress.emitter());
  ASSERT_TRUE(status.is_ok());
  EXPECT_EQ(status.value()["model_verified"], true);
  EXPECT_EQ(server.requests_seen(), 0);
  EXPECT_EQ(progress.count(), 0u);
}

TEST(ModelDownload, FailuresAndWhatTheyLeave) {
  const uint64_t total = model_bytes().size();
  struct Case {
    const char* name;
    std::string path;
    std::string error;
    bool partial_left;
    bool events_sent;
  };
  // A partial file stays behind when the whole answer was received but proved wrong, and is gone
  // when the transfer itself failed. A missing file and too many redirects fail before any
  // progress is sent.
  const std::vector<Case> cases = {
      {"not found", "/missing",
       "Could not download the local voice model: The requested URL returned error: 404", false,
       false},
      {"one byte short", "/short",
       "The local voice model is incomplete (" + std::to_string(total - 1) + " of " +
           std::to_string(total) + " bytes).",
       true, true},
      {"right size, wrong digest", "/wrong",
       "The local voice model failed its checksum. Repair the download in Settings.", true, true},
      {"endless body", "/endless",
       "Could not download the local voice model: The server sent more than " +
           std::to_string(total) + " bytes.",
       false, true},
      {"six redirects", "/redirect/5",
       "Could not download the local voice model: Maximum (5) redirects followed", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelServer server;
    VoiceFixture fixture(server.model_at(c.path));
    VoiceInput& voice = *fixture.voice;
    // An earlier model must survive every failure, since it may be replaced only by a download
    // that passed all checks.
    write_file(voice.model_path, "old model");
    ProgressLog progress;
    Result<nlohmann::ordered_json> status = download_model_task(voice, progress.emitter());
    ASSERT_TRUE(status.is_error());
    EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(std::filesystem::exists(voice.partial_path()), c.partial_left);
    EXPECT_EQ(progress.count() > 0, c.events_sent);
    // Even for the endless body, no event may claim more bytes than the model has.
    for (uint64_t value : progress.received())
      EXPECT_LE(value, total);
    EXPECT_EQ(read_file(voice.model_path), "old model");
    // Both flags must be clear after a failure, or the next download would be refused or
    // cancelled.
    EXPECT_FALSE(voice.download_in_progress.load());
    EXPECT_FALSE(voice.cancel_download.load());
  }
}

TEST(ModelDownload, FiveRedirectsAreFollowed) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/redirect/4"));
  // An empty emitter is accepted; the download then runs without reporting progress.
  Result<nlohmann::ordered_json> status = download_model_task(*fixture.voice, {});
  ASSERT_TRUE(status.is_ok()) << status.error();
  EXPECT_EQ(status.value()["model_verified"], true);
  // Five redirects and the model itself.
  EXPECT_EQ(server.requests_seen(), 6);
}

// Starts a download of the stalling body and waits until bytes have arrived.
std::future<Result<nlohmann::ordered_json>> start_stalled_download(VoiceInput& voice,
                                                                   ProgressLog& progress) {
  // Runs on a thread of its own and refers to the caller's voice and log. The future waits for
  // that thread when it is destroyed, so it has to be declared after both, as the tests below do.
  auto download = std::async(std::launch::async, [&voice, &progress] {
    return download_model_task(voice, progress.emitter());
  });
  EXPECT_TRUE(eventually([&] {
    auto received = progress.received();
    // The first event reports 0 bytes, so a later value above 0 is needed to show that the body is
    // arriving.
    return !received.empty() && received.back() > 0;
  }));
  return download;
}

TEST(ModelDownload, CancelDuringAStall) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/stall"));
  VoiceInput& voice = *fixture.voice;
  ProgressLog progress;
  auto download = start_stalled_download(voice, progress);
  EXPECT_TRUE(voice_input_status(voice).download_in_progress);
  // No more data comes during the stall, so the cancel has to be noticed without waiting for
  // another piece of the body.
  voice.cancel_download.exchange(true);
  Result<nlohmann::ordered_json> status = download.get();
  ASSERT_TRUE(status.is_error());
  EXPECT_EQ(status.error(), "Voice model download canceled.");
  EXPECT_FALSE(std::filesystem::exists(voice.partial_path()));
  EXPECT_FALSE(voice_input_status(voice).download_in_progress);
  EXPECT_FALSE(voice.cancel_download.load());
}

TEST(ModelDownload, OneAtATime) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/stall"));
  VoiceInput& voice = *fixture.voice;
  ProgressLog progress;
  auto download = start_stalled_download(voice, progress);
  // Measured before the second call, so that a file cut by that call would show up as smaller.
  const auto partial_size = std::filesystem::file_size(voice.partial_path());

  ProgressLog second_progress;
  Result<nlohmann::ordered_json> second = download_model_task(voice, second_progress.emitter());
  ASSERT_TRUE(second.is_error());
  EXPECT_EQ(second.error(), "The local voice model is already downloading.");
  EXPECT_EQ(second_progress.count(), 0u);
  // The refused call must not clear the flag, which belongs to the download still running.
  EXPECT_TRUE(voice.download_in_progress.load());
  // The refused call leaves the partial file to the download under way,
  // which may still be writing what arrived before the stall: the file keeps
  // at least what it held, and all of it is the model's first bytes (a file
  // cut or written again would not be).
  const std::string partial = read_file(voice.partial_path());
  EXPECT_GE(partial.size(), partial_size);
  EXPECT_TRUE(partial == std::string_view(model_bytes()).substr(0, partial.size()));

  // Ends the stalled download, so that the test does not wait for the server to give up.
  voice.cancel_download = true;
  EXPECT_EQ(download.get().error(), "Voice model download canceled.");
}

TEST(ModelDownload, DeleteDuringADownload) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/stall"));
  VoiceInput& voice = *fixture.voice;
  ProgressLog progress;
  auto download = start_stalled_download(voice, progress);
  ASSERT_TRUE(std::filesystem::exists(voice.partial_path()));
  // Deleting also cancels the running download, as its result below shows. The partial file is
  // already gone when this call returns.
  ASSERT_TRUE(delete_model_files(voice).is_ok());
  EXPECT_FALSE(std::filesystem::exists(voice.partial_path()));
  Result<nlohmann::ordered_json> status = download.get();
  ASSERT_TRUE(status.is_error());
  EXPECT_EQ(status.error(), "Voice model download canceled.");
  // Checked again after the download has ended, because its last steps must not bring the file
  // back.
  EXPECT_FALSE(std::filesystem::exists(voice.partial_path()));
  EXPECT_FALSE(std::filesystem::exists(voice.model_path));
  EXPECT_FALSE(voice.download_in_progress.load());
}

TEST(ModelDownload, NoModelFolderCanBeMade) {
  ModelServer server;
  VoiceFixture fixture(server.model_at("/model"));
  VoiceInput& voice = *fixture.voice;
  // A plain file with the folder's name makes creating the folder fail, whatever rights the test
  // runs with.
  write_file(fixture.dir / "models", "a file where the folder belongs");
  Result<nlohmann::ordered_json> status = download_model_task(voice, {});
  ASSERT_TRUE(status.is_error());
  EXPECT_EQ(status.error().rfind("Could not create model directory: ", 0), 0u);
  // The folder is made before the server is asked, so nothing is fetched that could not be stored.
  EXPECT_EQ(server.requests_seen(), 0);
  EXPECT_FALSE(voice.download_in_progress.load());
}

// The guard clears both flags in its destructor, which also runs while an exception leaves the
// block. A job that throws therefore cannot leave later downloads blocked.
TEST(DownloadFlagsGuard, ClearsBothFlagsWhenTheJobThrows) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  voice.download_in_progress = true;
  voice.cancel_download = true;
  try {
    DownloadFlagsGuard flags(voice);
    throw std::runtime_error("failure inside the job");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(voice.download_in_progress.load());
  EXPECT_FALSE(voice.cancel_download.load());
}

}  // namespace
}  // namespace tavrel::stt
