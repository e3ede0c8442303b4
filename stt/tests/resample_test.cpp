/*
 * Checks that the resampler maps output i to input position i * rate / 16000 and blends the two
 * neighbouring samples. A table covers several rates plus short and empty inputs, and a separate
 * test pins the zero-weight neighbour at 48 kHz. Ramp inputs make the expected value equal to the
 * input position itself.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "stt/src/lib/resample.h"

namespace tavrel::stt {
namespace {

std::vector<float> ramp(size_t count) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), 0.0f);
  return samples;
}

TEST(Resample, LinearInterpolationValues) {
  struct Case {
    const char* name;
    uint32_t rate;
    std::vector<float> input;
    size_t output_length;
    // Output index and its exact value.
    std::vector<std::pair<size_t, float>> checks;
  };
  std::vector<float> alternating(100);
  for (size_t i = 0; i < alternating.size(); ++i)
    alternating[i] = i % 2 ? 1.0f : -1.0f;
  // Output 1 at 44.1 kHz sits at 44100 / 16000 = 2.75625, so the weight on input 3 is 0.75625. It
  // is narrowed to float because the checks compare exactly.
  const float f44 = static_cast<float>(2.75625 - 2.0);
  const std::vector<Case> cases = {
      {"48 kHz takes every third sample",
       48000,
       ramp(12000),
       4000,
       {{0, 0.0f}, {1, 3.0f}, {3999, 11997.0f}}},
      {"44.1 kHz mixes neighbours", 44100, ramp(441), 160, {{1, 2.0f * (1.0f - f44) + 3.0f * f44}}},
      {"16 kHz is a copy", 16000, {0.5f, -0.25f, 0.125f}, 3, {{0, 0.5f}, {1, -0.25f}, {2, 0.125f}}},
      {"8 kHz doubles with midpoints",
       8000,
       {0.0f, 1.0f, 3.0f},
       6,
       {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}, {3, 2.0f}, {4, 3.0f}, {5, 3.0f}}},
      {"8 kHz midpoints of an alternating signal",
       8000,
       alternating,
       200,
       {{1, 0.0f}, {2, 1.0f}, {199, 1.0f}}},
      {"empty input", 48000, {}, 0, {}},
      {"one sample at 8 kHz", 8000, {0.7f}, 2, {{0, 0.7f}, {1, 0.7f}}},
      {"floor of the output length", 48000, ramp(5), 1, {{0, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> output = resample_to_16k(c.input, c.rate);
    // Must stop the test on a mismatch, since the checks below index into the output.
    ASSERT_EQ(output.size(), c.output_length);
    for (auto [index, value] : c.checks)
      EXPECT_EQ(output[index], value) << "at " << index;
  }
}

TEST(Resample, FortyEightKilohertzIndexReadsWithZeroWeightOnTheSecond) {
  // Index 3999 reads inputs 11997 and 11998; the weight on 11998 is 0, so a
  // huge value there leaves the output untouched.
  std::vector<float> input = ramp(12000);
  // Large but finite: 0 times infinity would give NaN even with a correct weight.
  input[11998] = 1e30f;
  EXPECT_EQ(resample_to_16k(input, 48000)[3999], 11997.0f);
}

}  // namespace
}  // namespace tavrel::stt
