// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/Resampler.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Changes the rate of interleaved samples by weighing the input frames around each output position
// with a windowed sinc. The kernel is tabulated once, on first use, and read with linear
// interpolation. When the rate goes down the kernel is widened, which filters out pitches the new
// rate cannot hold.
constexpr int HALF_WIDTH = 16;        // zero crossings on each side of the kernel centre
constexpr int STEPS_PER_UNIT = 512;   // table resolution between zero crossings

// sinc(x) shaped by a Blackman window, sampled for x in [0, HALF_WIDTH].
const std::vector<float>& kernelTable() {
    static const std::vector<float> table = [] {
        // The two spare entries are zero, so interpolating just below HALF_WIDTH still has a
        // right-hand neighbour.
        std::vector<float> t(HALF_WIDTH * STEPS_PER_UNIT + 2);
        for (std::size_t i = 0; i < t.size(); ++i) {
            double x = double(i) / STEPS_PER_UNIT;
            if (x >= HALF_WIDTH) {
                t[i] = 0;
                continue;
            }
            double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            double w = 0.42 + 0.5 * std::cos(M_PI * x / HALF_WIDTH) + 0.08 * std::cos(2 * M_PI * x / HALF_WIDTH);
            t[i] = float(sinc * w);
        }
        return t;
    }();
    return table;
}

float kernel(const std::vector<float>& t, double x) {
    // The kernel is even, so the sign goes; 0.3 becomes 153.6, six tenths of the way from entry
    // 153 to 154.
    x = std::fabs(x) * STEPS_PER_UNIT;
    std::size_t i = std::size_t(x);
    if (i + 1 >= t.size()) return 0;
    double f = x - double(i);
    return float(t[i] + (t[i + 1] - t[i]) * f);
}

} // namespace

std::vector<float> Resampler::resample(const float* samples, std::size_t frames, int channels, int inRate,
                                       int outRate) {
    if (channels <= 0 || inRate <= 0 || outRate <= 0) return {};
    if (inRate == outRate) return std::vector<float>(samples, samples + frames * channels);
    const auto& table = kernelTable();
    // From 44100 to 22050, step is 2, cutoff 0.5 and reach 32 input frames on each side.
    const double step = double(inRate) / outRate;         // input frames per output frame
    const double cutoff = std::min(1.0, double(outRate) / inRate); // low-pass when shrinking
    const double reach = HALF_WIDTH / cutoff;              // kernel half-width in input frames
    const std::size_t outFrames = std::size_t(std::llround(double(frames) * outRate / inRate));
    std::vector<float> out(outFrames * channels, 0.0f);
    std::vector<double> acc(channels);
    for (std::size_t o = 0; o < outFrames; ++o) {
        const double t = double(o) * step;
        long first = long(std::ceil(t - reach));
        long last = long(std::floor(t + reach));
        // Frames before the start or past the end count as silence.
        first = std::max(first, 0L);
        last = std::min(last, long(frames) - 1);
        std::fill(acc.begin(), acc.end(), 0.0);
        for (long k = first; k <= last; ++k) {
            // The factor cutoff offsets the wider kernel, which takes in more frames, and keeps
            // the level about the same.
            const double w = cutoff * kernel(table, (t - double(k)) * cutoff);
            const float* in = samples + std::size_t(k) * channels;
            for (int c = 0; c < channels; ++c) acc[c] += w * in[c];
        }
        for (int c = 0; c < channels; ++c) out[o * channels + c] = float(acc[c]);
    }
    return out;
}

} // namespace platform::audio
