// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Band-limited sample-rate conversion (windowed sinc), for sounds and microphones whose
// rate is not the mixer's 44.1 kHz. Interleaved samples in, interleaved samples out.
#include <cstddef>
#include <vector>

namespace platform::audio {

class Resampler {
public:
    // Returns round(frames * outRate / inRate) frames; a copy when the rates match.
    // Rates must be positive; otherwise nothing is returned.
    static std::vector<float> resample(const float* samples, std::size_t frames, int channels, int inRate,
                                       int outRate);
    static std::vector<float> resample(const std::vector<float>& samples, int channels, int inRate, int outRate) {
        return resample(samples.data(), channels > 0 ? samples.size() / channels : 0, channels, inRate, outRate);
    }
};

} // namespace platform::audio
