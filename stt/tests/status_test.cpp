/*
 * Checks how the voice input status is derived from files on disk and in-memory flags, and how it
 * becomes the dictation status JSON. The file tests build a VoiceFixture over a temporary folder,
 * place a model, a verification record and a test marker there, and read voice_input_status. The
 * flags form a chain: a passed test needs a verified model, and a verified model needs an
 * installed one with a matching record. The JSON tests combine such a status with a platform
 * compatibility result and pin the keys, their order and the error for unencodable text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::set_mtime_ms;
using testing::VoiceFixture;
using testing::write_file;

// Milliseconds since the Unix epoch. VoiceFixture::install_verified_model writes the same number
// as a literal, so the two must change together.
constexpr uint64_t kMtime = 1797648822123;

TEST(VoiceInputPaths, CompanionsReplaceTheExtension) {
  VoiceFixture fixture;
  const auto& voice = *fixture.voice;
  EXPECT_EQ(voice.model_path.filename(), "ggml-base.en.bin");
  EXPECT_EQ(voice.partial_path().filename(), "ggml-base.en.bin.part");
  EXPECT_EQ(voice.verification_record_path.filename(), "ggml-base.en.bin.verified");
  EXPECT_EQ(voice.test_marker_path.filename(), "ggml-base.en.bin.ready");
  EXPECT_EQ(voice.model_path.parent_path(), fixture.dir / "models");
  // Building a VoiceInput only computes paths; it leaves the disk alone.
  EXPECT_FALSE(std::filesystem::exists(fixture.dir / "models"));
}

// Walks through combinations of model, record and marker. A record counts when its first line is
// the expected digest in lower case and its second line is the model's modification time in
// milliseconds.
TEST(VoiceInputStatus, ModelFileAndRecordCases) {
  // Must equal the default digest of small_model, which the fixture uses. No hash is computed
  // here: the status compares the record's text and the file time, so a model of 1000 'm' bytes
  // passes as verified.
  const std::string digest = std::string(64, 'a');
  const std::string model(1000, 'm');
  struct Case {
    const char* name;
    // What is on disk: the model content (empty: none), a folder in its place, the record.
    std::optional<std::string> model;
    bool model_is_folder;
    std::optional<std::string> record;
    bool marker;
    bool installed, verified, tested;
  };
  // The well-formed record that the other record cases vary by one detail.
  const std::string good = digest + "\n" + std::to_string(kMtime) + "\n";
  // Installed asks only for a regular file, so 999 bytes count as installed but not verified, and
  // a folder does not count. The time line accepts a leading plus, zeros and CR LF, but not a
  // trailing blank, a minus sign or a lone CR. Forty nines do not fit in 64 bits and leave the
  // model unverified. Text after the second line is ignored, yet an invalid UTF-8 byte there still
  // spoils the whole record.
  const std::vector<Case> cases = {
      {"nothing at all", {}, false, {}, false, false, false, false},
      {"wrong size", std::string(999, 'm'), false, good, true, true, false, false},
      {"a folder named like the model", {}, true, good, true, false, false, false},
      {"model without record", model, false, {}, false, true, false, false},
      {"matching record", model, false, good, false, true, true, false},
      {"upper-case digest", model, false,
       std::string(64, 'A') + "\n" + std::to_string(kMtime) + "\n", false, true, false, false},
      {"CR LF line ends", model, false, digest + "\r\n" + std::to_string(kMtime) + "\r\n", false,
       true, true, false},
      {"leading plus", model, false, digest + "\n+" + std::to_string(kMtime) + "\n", false, true,
       true, false},
      {"leading zeros", model, false, digest + "\n000" + std::to_string(kMtime) + "\n", false, true,
       true, false},
      {"third line ignored", model, false, good + "anything\n", false, true, true, false},
      {"no final line feed", model, false, digest + "\n" + std::to_string(kMtime), false, true,
       true, false},
      {"trailing blank", model, false, digest + "\n" + std::to_string(kMtime) + " \n", false, true,
       false, false},
      {"carriage return without line feed", model, false,
       digest + "\n" + std::to_string(kMtime) + "\r", false, true, false, false},
      {"one line only", model, false, digest + "\n", false, true, false, false},
      {"one line without feed", model, false, digest, false, true, false, false},
      {"empty time", model, false, digest + "\n\n", false, true, false, false},
      {"lone plus", model, false, digest + "\n+\n", false, true, false, false},
      {"minus sign", model, false, digest + "\n-" + std::to_string(kMtime) + "\n", false, true,
       false, false},
      {"overflowing number", model, false, digest + "\n" + std::string(40, '9') + "\n", false, true,
       false, false},
      {"one millisecond off", model, false, digest + "\n" + std::to_string(kMtime + 1) + "\n", true,
       true, false, false},
      {"record not UTF-8", model, false, good + "\xff\n", false, true, false, false},
      {"marker without verification", model, false, {}, true, true, false, false},
      {"verified with empty marker", model, false, good, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so no file carries over to the next one.
    VoiceFixture fixture;
    VoiceInput& voice = *fixture.voice;
    if (c.model) {
      write_file(voice.model_path, *c.model);
      // Has to follow the write, which would otherwise set the time to now.
      set_mtime_ms(voice.model_path, kMtime);
    }
    if (c.model_is_folder)
      std::filesystem::create_directories(voice.model_path);
    if (c.record)
      write_file(voice.verification_record_path, *c.record);
    if (c.marker)
      write_file(voice.test_marker_path, "");
    VoiceInputStatus status = voice_input_status(voice);
    EXPECT_EQ(status.model_installed, c.installed);
    EXPECT_EQ(status.model_verified, c.verified);
    EXPECT_EQ(status.test_passed, c.tested);
    EXPECT_FALSE(status.recording);
    EXPECT_FALSE(status.download_in_progress);
    EXPECT_EQ(status.model_name, "Whisper Base English (local)");
    // This is the size from the model description, so it is 1000 even when the file is missing or
    // has 999 bytes.
    EXPECT_EQ(status.model_bytes, 1000u);
  }
}

// The record keeps kMtime while the file moves to kMtime + 1, which is enough to drop the
// verification although the content is unchanged. The marker stays on disk but no longer counts.
TEST(VoiceInputStatus, TouchingAVerifiedModelUnverifiesIt) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  fixture.install_verified_model(std::string(1000, 'm'));
  write_file(voice.test_marker_path, "ready");
  EXPECT_TRUE(voice_input_status(voice).test_passed);
  set_mtime_ms(voice.model_path, kMtime + 1);
  VoiceInputStatus status = voice_input_status(voice);
  EXPECT_FALSE(status.model_verified);
  EXPECT_FALSE(status.test_passed);
}

TEST(VoiceInputStatus, FlagsAndAPoisonedRecordingLock) {
  VoiceFixture fixture;
  VoiceInput& voice = *fixture.voice;
  *voice.recording->lock() = true;
  voice.download_in_progress = true;
  VoiceInputStatus status = voice_input_status(voice);
  EXPECT_TRUE(status.recording);
  EXPECT_TRUE(status.download_in_progress);
  try {
    // The exception unwinds through this guard, which poisons the lock. The status then reports no
    // recording, although the stored flag was set to true above.
    auto held = voice.recording->lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(voice_input_status(voice).recording);
}

// Compares the whole text, so a renamed, moved or added key fails. The middle dot is expected as
// plain UTF-8 rather than as an escape, and a missing reason as null rather than as an absent key.
TEST(DictationStatus, TenKeysInTheirOrder) {
  VoiceInputStatus status;
  status.model_installed = true;
  status.model_name = "Whisper Base English (local)";
  status.model_bytes = 147964211;
  platform::VoiceCompatibility supported{true, "Linux 6.1 \u00b7 x86_64", std::nullopt};
  EXPECT_EQ(serialize_dictation_status(make_dictation_status(status, supported)).value(),
            "{\"recording\":false,\"model_installed\":true,\"model_verified\":false,"
            "\"test_passed\":false,\"download_in_progress\":false,"
            "\"model_name\":\"Whisper Base English (local)\",\"model_bytes\":147964211,"
            "\"supported\":true,\"device_summary\":\"Linux 6.1 \u00b7 x86_64\","
            "\"compatibility_reason\":null}");

  // Build 19044 is one below 19045, the build of Windows 10 22H2, so it is the nearest miss.
  platform::VoiceCompatibility unsupported = platform::windows_voice_compatibility(10, 0, 19044);
  // An ordered_json keeps insertion order, which lets the loop below check the order of the keys;
  // a plain json object would sort them.
  nlohmann::ordered_json json = make_dictation_status(status, unsupported);
  std::vector<std::string> keys;
  for (auto& item : json.items())
    keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"recording", "model_installed", "model_verified",
                                            "test_passed", "download_in_progress", "model_name",
                                            "model_bytes", "supported", "device_summary",
                                            "compatibility_reason"}));
  EXPECT_EQ(json["compatibility_reason"], "Voice Input requires Windows 10 22H2 or Windows 11.");
  EXPECT_EQ(json["device_summary"], "Windows 10.0.19044 \u00b7 x64");
}

TEST(DictationStatus, AnUnwritableTextIsASerializerError) {
  // The byte 0xff never occurs in UTF-8, so the JSON library refuses to write the string. The
  // caller must get an error result and not an exception.
  platform::VoiceCompatibility broken{true, "Linux \xff", std::nullopt};
  Result<std::string> text = serialize_dictation_status(make_dictation_status({}, broken));
  ASSERT_TRUE(text.is_error());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // library's own wording after it is left open.
  EXPECT_EQ(text.error().rfind("Could not encode the dictation status: ", 0), 0u);
}

// Takes the compatibility from the running system, so it passes only on a machine that the
// platform check supports.
TEST(DictationStatus, BuiltFromTheVoiceInputOfThisMachine) {
  VoiceFixture fixture;
  nlohmann::ordered_json json = dictation_status(*fixture.voice);
  EXPECT_EQ(json.size(), 10u);
  EXPECT_EQ(json["supported"], true);
  EXPECT_TRUE(json["compatibility_reason"].is_null());
  EXPECT_EQ(json["model_bytes"], 1000);
}

}  // namespace
}  // namespace tavrel::stt
