#pragma once

// Brings captured samples to the recogniser's 16 kHz by plain linear
// interpolation between the two neighbouring samples, for both down- and
// up-sampling, with no filtering. The caller refuses a rate of 0.

#include <cstdint>
#include <span>
#include <vector>

namespace tavrel::stt {

inline constexpr uint32_t TARGET_SAMPLE_RATE = 16000;

std::vector<float> resample_to_16k(std::span<const float> samples, uint32_t sample_rate);

}  // namespace tavrel::stt
