// Damaged model files: each one is named as damaged with the repair, through
// the structure check and through the whole transcription path, and none of
// them reaches whisper.cpp (several would end the process there).

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "stt/src/lib/model_header.h"
#include "stt/src/lib/recording.h"
#include "stt/src/lib/transcription.h"
#include "stt/tools/model_writer.h"
#include "support/voice_fixture.h"

namespace tavrel::stt {
namespace {

using testing::TempFolder;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncating matters because the damaged cases share one path: a short case must not keep the tail
// of a longer one. The temporary stream closes at the end of the statement, so the bytes are in
// the file before it is checked.
void write_all(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(),
                                                                static_cast<std::streamsize>(bytes.size()));
}

// The header's fields by their offset in the file (after the 4-byte magic).
enum Field : size_t {
  // The header is a run of 32-bit values, so the fourth one, kAudioHead, is at 4 + 3 * 4 = 16. The
  // gaps are fields that no case changes.
  kVocab = 4,
  kAudioState = 12,
  kAudioHead = 16,
  kAudioLayer = 20,
  kTextHead = 32,
  kMels = 40,
  kFileType = 44,
};

// Takes the bytes by value, so each case damages its own copy and m_sound stays sound.
std::string with_field(std::string bytes, Field field, int32_t value) {
  std::memcpy(bytes.data() + field, &value, sizeof value);
  return bytes;
}

class ModelStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs on a model that was not
    // written.
    ASSERT_EQ(tools::write_model(m_dir / "sound.bin", tools::ModelRecipe{}), "");
    m_sound = read_all(m_dir / "sound.bin");
  }
  TempFolder m_dir;
  std::string m_sound;
};

TEST_F(ModelStructure, ASoundModelPassesAndIsHeldToItsLayout) {
  // With no layout given, the file is checked only against its own header.
  EXPECT_TRUE(check_model_structure(m_dir / "sound.bin", std::nullopt).is_ok());
  // The tiny test model is not the English base model the app downloads.
  Status production = check_model_structure(m_dir / "sound.bin", base_en_hyper_parameters());
  ASSERT_TRUE(production.is_error());
  EXPECT_EQ(production.error(),
            "The local voice model is damaged (it does not have the layout of the model it should "
            "be). Repair the download in Settings.");
  // These values follow the header's order and match the file. The same bytes that were refused
  // above now pass, so that refusal came from the layout comparison alone.
  WhisperHyperParameters tiny{51864, 1500, 64, 2, 1, 448, 64, 2, 1, 80, 1};
  EXPECT_TRUE(check_model_structure(m_dir / "sound.bin", tiny).is_ok());
}

TEST_F(ModelStructure, DamagedModelsAreNamedAndNeverReachWhisper) {
  const size_t size = m_sound.size();
  struct Case {
    const char* name;
    std::string bytes;
    // Only the words inside the parentheses; the loop builds the full message around them.
    std::string damage;
  };
  // Cutting 1000 bytes takes 116 from the named tensor (8192 - 8076), so 884 bytes follow it in
  // the sound file. The last tensor has 256 bytes of data, so cutting 4 more ends inside its name.
  // A tensor's description is three 32-bit values, one more for each dimension, then the name:
  // with two dimensions the name starts at 12 + 8 = 20, hence the - 20. Appended zeros read as a
  // description with 0 dimensions. A second audio layer calls for 15 more tensors than the 50
  // present.
  const std::vector<Case> cases = {
      {"zero audio heads", with_field(m_sound, kAudioHead, 0),
       "it has 0 and 2 attention heads for a width of 64"},
      {"zero text heads", with_field(m_sound, kTextHead, 0),
       "it has 2 and 0 attention heads for a width of 64"},
      {"heads that do not divide the width", with_field(m_sound, kAudioHead, 3),
       "it has 3 and 2 attention heads for a width of 64"},
      {"unknown weight type", with_field(m_sound, kFileType, 99), "its weight type is 99"},
      {"a weight type whisper.cpp aborts on", with_field(m_sound, kFileType, 4),
       "its weight type is 4"},
      {"huge mel band count", with_field(m_sound, kMels, 100000000),
       "it has 100000000 mel bands"},
      {"a vocabulary too small for the special tokens", with_field(m_sound, kVocab, 100),
       "its vocabulary has 100 tokens"},
      {"zero layers", with_field(m_sound, kAudioLayer, 0), "it has 0 and 1 layers"},
      {"widths that differ", with_field(m_sound, kAudioState, 128), "its widths are 128 and 64"},
      {"truncated tensors", m_sound.substr(0, size - 1000),
       "it ends inside the tensor decoder.blocks.0.cross_attn.out.weight (8076 of 8192 bytes "
       "present)"},
      {"cut inside a tensor's description", m_sound.substr(0, size - 256 - 4),
       "it ends inside a tensor's name"},
      {"cut in the header", m_sound.substr(0, 30), "it ends inside its header"},
      {"not a model at all", std::string(4096, 'x'), "it is not a whisper model file"},
      {"empty", std::string(), "it is not a whisper model file"},
      {"bytes after the last tensor", m_sound + std::string(40, '\0'),
       "a tensor has 0 dimensions"},
      {"a second copy of the tensors", m_sound + m_sound.substr(m_sound.find("encoder.pos") - 20),
       "it holds the tensor encoder.positional_embedding twice"},
      {"a tensor of another model", with_field(m_sound, kAudioLayer, 2), "it holds 50 of its 65 tensors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = m_dir / "damaged.bin";
    write_all(path, c.bytes);
    const std::string expected =
        "The local voice model is damaged (" + c.damage + "). Repair the download in Settings.";
    // No layout is passed, so the error must name the particular damage and not just a difference
    // from the expected model.
    Status checked = check_model_structure(path, std::nullopt);
    ASSERT_TRUE(checked.is_error());
    EXPECT_EQ(checked.error(), expected);
    // The whole path stops at the check; this process is still here to see it.
    Result<RecordedAudio> audio = RecordedAudio{std::vector<float>(16000, 0.1f), 16000};
    // The audio is one second of non-zero samples at 16 kHz. Getting the very same message shows
    // that the path stopped at the model's structure and not at the recording.
    Result<std::string> text = transcribe_recorded_audio(audio.value(), path);
    ASSERT_TRUE(text.is_error());
    EXPECT_EQ(text.error(), expected);
  }
}

}  // namespace
}  // namespace tavrel::stt
