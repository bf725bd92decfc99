// SPDX-License-Identifier: GPL-3.0-or-later
// RIFF WAVE files, as the microphone's stand-in reads them: parsed, and what parses is
// written and parsed again with the same rate, channels and frames.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/audio/WavFile.h"

using platform::audio::WavFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = WavFile::parse(data, size);
    if (!parsed) {
        fuzz::check(!parsed.error().empty());
        return 0;
    }
    const WavFile& wav = *parsed;
    fuzz::check(wav.Channels > 0 && wav.SampleRate > 0);
    if (wav.Samples.size() > (1u << 22)) return 0;
    const auto bytes = wav.encode(true);
    auto back = WavFile::parse(bytes.data(), bytes.size());
    fuzz::check(back.ok());
    fuzz::check(back->SampleRate == wav.SampleRate && back->Channels == wav.Channels && back->frames() == wav.frames());
    return 0;
}
