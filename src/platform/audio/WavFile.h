// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// RIFF WAVE files: integer PCM (8, 16, 24, 32 bits) and IEEE float (32, 64 bits), plain or
// extensible format. Read into interleaved native floats in [-1, 1]; written as 16-bit PCM
// or 32-bit float.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform::audio {

class WavFile {
public:
    int SampleRate = 0;
    int Channels = 0;
    std::vector<float> Samples; // interleaved

    std::size_t frames() const { return Channels > 0 ? Samples.size() / Channels : 0; }

    // Parses the bytes of a file. A data chunk longer than the file (as written by
    // streaming tools) is read up to the end.
    static Result<WavFile> parse(const std::uint8_t* bytes, std::size_t count);
    // A regular file of at most Files::SOUND_MAX_BYTES, like every sound file; FIFOs and
    // devices are refused, not waited on.
    static Result<WavFile> load(const std::string& path);

    std::vector<std::uint8_t> encode(bool asFloat = false) const;
    // Replaces the file atomically; a failure leaves any old file as it was.
    Status save(const std::string& path, bool asFloat) const;
};

} // namespace platform::audio
