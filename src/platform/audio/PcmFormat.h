// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's in-memory sound format: 32-bit float samples, big-endian, two interleaved
// channels (left, right), 44,100 frames per second. Inside the mixer samples are native
// floats; these helpers cross between the two.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::audio {

struct PcmFormat {
    static constexpr int SAMPLE_RATE = 44100;
    static constexpr int CHANNELS = 2;
    static constexpr std::size_t BYTES_PER_SAMPLE = 4;
    static constexpr std::size_t BYTES_PER_FRAME = BYTES_PER_SAMPLE * CHANNELS;

    static float readFloatBE(const std::uint8_t* p) {
        std::uint32_t u = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                          std::uint32_t(p[3]);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    static void writeFloatBE(std::uint8_t* p, float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        p[0] = std::uint8_t(u >> 24);
        p[1] = std::uint8_t(u >> 16);
        p[2] = std::uint8_t(u >> 8);
        p[3] = std::uint8_t(u);
    }
    // Big-endian bytes to native floats; a trailing partial sample is ignored.
    static std::vector<float> toFloats(const std::uint8_t* bytes, std::size_t count) {
        std::vector<float> out(count / BYTES_PER_SAMPLE);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = readFloatBE(bytes + i * BYTES_PER_SAMPLE);
        return out;
    }
    static std::vector<std::uint8_t> toBytes(const float* samples, std::size_t count) {
        std::vector<std::uint8_t> out(count * BYTES_PER_SAMPLE);
        for (std::size_t i = 0; i < count; ++i) writeFloatBE(out.data() + i * BYTES_PER_SAMPLE, samples[i]);
        return out;
    }
    static std::vector<std::uint8_t> toBytes(const std::vector<float>& samples) {
        return toBytes(samples.data(), samples.size());
    }
};

} // namespace platform::audio
