// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ogg Vorbis to and from the app's sound format (interleaved stereo floats at 44.1 kHz).
// Decoding reads from memory with libvorbisfile; mono streams play on both channels,
// streams of more channels are mixed down, other rates are resampled. Encoding is
// libvorbisenc VBR. Readers of outside bytes: any input gives samples or a failure that
// says why, never a crash; a stream cut short or damaged is a failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Result.h"

namespace native {

class VorbisCodec {
public:
    // Longest sound decoded (in output frames); longer streams are refused.
    static constexpr std::size_t MAX_DECODED_FRAMES = std::size_t(44100) * 60 * 10;
    // Largest file read by decodeFile.
    static constexpr std::size_t MAX_FILE_BYTES = platform::Files::SOUND_MAX_BYTES;

    // Interleaved stereo native floats at 44.1 kHz; a failure when the bytes are not one
    // complete, undamaged Ogg Vorbis stream.
    static platform::Result<std::vector<float>> decode(const std::uint8_t* bytes, std::size_t count);
    // A regular file of at most MAX_FILE_BYTES (FIFOs and devices are refused, not waited on).
    static platform::Result<std::vector<float>> decodeFile(const std::string& path);

    // Whether the bytes are a sequence of whole Ogg pages, the last one closing its stream.
    static bool isCompleteOgg(const std::uint8_t* bytes, std::size_t count);

    // Stereo 44.1 kHz samples to the bytes of an Ogg Vorbis file, VBR at quality (-0.1 to
    // 1, clamped) and the given sample rate (8 kHz to 192 kHz; resampled when not 44.1 kHz).
    // Files are written with platform::Files::writeBytes, like every other file.
    static platform::Result<std::vector<std::uint8_t>> encode(const float* stereo, std::size_t frames, double quality,
                                                              int frequency);
};

} // namespace native
