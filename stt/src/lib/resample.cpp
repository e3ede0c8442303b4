/*
 * Maps each output index back to a fractional input position and blends the two samples around it;
 * audio already at 16 kHz is copied unchanged.
 */
#include "resample.h"

#include <algorithm>
#include <cmath>

namespace tavrel::stt {

std::vector<float> resample_to_16k(std::span<const float> samples, uint32_t sample_rate) {
  if (sample_rate == TARGET_SAMPLE_RATE)
    return std::vector<float>(samples.begin(), samples.end());
  const uint64_t length = samples.size();
  const uint64_t output_length = length * TARGET_SAMPLE_RATE / sample_rate;
  std::vector<float> output(output_length);
  const double step = static_cast<double>(sample_rate) / static_cast<double>(TARGET_SAMPLE_RATE);
  for (uint64_t i = 0; i < output_length; ++i) {
    const double position = static_cast<double>(i) * step;
    const double whole = std::floor(position);
    const uint64_t j = whole < 0.0 ? 0 : static_cast<uint64_t>(whole);
    // The clamp makes the last sample its own neighbour: 4 samples at 8000 Hz give 8, and output
    // 7, at position 3.5, repeats sample 3.
    const uint64_t k = std::min(j + 1, length - 1);
    const float fraction = static_cast<float>(position - static_cast<double>(j));
    output[i] = samples[j] * (1.0f - fraction) + samples[k] * fraction;
  }
  return output;
}

}  // namespace tavrel::stt
