// SPDX-License-Identifier: GPL-3.0-or-later
// oggenc: WAV in, Ogg Vorbis out (44.1 kHz stereo) through the app's own encoder, so the
// built-in sounds are made exactly as the app writes recordings.
//
//   oggenc [-q QUALITY] [-o OUTPUT.ogg] INPUT.wav [MORE.wav ...]
//   oggenc -d INPUT.ogg -o OUTPUT.wav      decode with the app's decoder (for checking)
//
// Mono input plays on both channels; inputs of more channels keep their first two; other
// sample rates are resampled. Without -o each INPUT.wav becomes INPUT.ogg beside it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "native/VorbisCodec.h"
#include "platform/Files.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/Resampler.h"
#include "platform/audio/WavFile.h"

using platform::audio::PcmFormat;
using platform::audio::Resampler;
using platform::audio::WavFile;

namespace {

void usage() {
    std::cerr << "usage: oggenc [-q QUALITY] [-o OUTPUT.ogg] INPUT.wav [MORE.wav ...]\n"
                 "       oggenc -d INPUT.ogg -o OUTPUT.wav\n"
                 "  -q QUALITY  Vorbis VBR quality from -0.1 to 1.0 (default 0.4)\n"
                 "  -o OUTPUT   output file (only with one input); '-' reads WAV from standard input\n"
                 "  -d          decode an Ogg Vorbis file to a 32-bit float WAV\n";
}

// Reports only a file that cannot be opened. An empty input succeeds with no bytes and is left for
// the parser or decoder to judge.
bool readAll(const std::string& path, std::vector<std::uint8_t>& bytes) {
    if (path == "-") {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Any WAV to the app's layout: stereo, 44.1 kHz.
std::vector<float> toAppLayout(const WavFile& wav) {
    const std::size_t frames = wav.frames();
    std::vector<float> stereo(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Samples are interleaved, so frame i starts at i times the channel count: with six
        // channels, frame 2 starts at sample 12.
        const float* f = wav.Samples.data() + i * wav.Channels;
        stereo[2 * i] = f[0];
        stereo[2 * i + 1] = wav.Channels > 1 ? f[1] : f[0];
    }
    // Runs after the channels are reduced, so the resampler handles two channels whatever the
    // input had. Input already at the app's rate passes through unchanged.
    if (wav.SampleRate != PcmFormat::SAMPLE_RATE)
        stereo = Resampler::resample(stereo, 2, wav.SampleRate, PcmFormat::SAMPLE_RATE);
    return stereo;
}

// Reads, parses, converts and encodes in memory before writing. A failure returns 1, which main
// adds up over its inputs.
int encodeOne(const std::string& input, const std::string& output, double quality) {
    std::vector<std::uint8_t> bytes;
    if (!readAll(input, bytes)) {
        std::cerr << "oggenc: cannot read " << input << "\n";
        return 1;
    }
    auto wav = WavFile::parse(bytes.data(), bytes.size());
    if (!wav) {
        std::cerr << "oggenc: " << input << ": " << wav.error() << "\n";
        return 1;
    }
    auto stereo = toAppLayout(*wav);
    // The encoder is given frames, not samples, hence the division by two for stereo.
    auto ogg = native::VorbisCodec::encode(stereo.data(), stereo.size() / 2, quality, PcmFormat::SAMPLE_RATE);
    // Brings the result of encoding and that of writing into one value, so a single check reports
    // either. When encoding fails, nothing is written.
    auto written = ogg ? platform::Files::writeBytes(output, *ogg) : ogg.status();
    if (!written) {
        std::cerr << "oggenc: " << output << ": " << written.error() << "\n";
        return 1;
    }
    return 0;
}

int decodeOne(const std::string& input, const std::string& output) {
    std::vector<std::uint8_t> bytes;
    if (!readAll(input, bytes)) {
        std::cerr << "oggenc: cannot read " << input << "\n";
        return 1;
    }
    auto samples = native::VorbisCodec::decode(bytes.data(), bytes.size());
    if (!samples) {
        std::cerr << "oggenc: " << input << ": " << samples.error() << "\n";
        return 1;
    }
    WavFile wav;
    // The decoded samples are labelled with the app's fixed layout, two channels at its standard
    // rate; neither is taken from the input here.
    wav.SampleRate = PcmFormat::SAMPLE_RATE;
    wav.Channels = 2;
    wav.Samples = std::move(*samples);
    // The true argument selects the float form that the usage text promises.
    if (auto saved = wav.save(output, true); !saved) {
        std::cerr << "oggenc: " << saved.error() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    double quality = 0.4;
    std::string output;
    bool decode = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-q" || a == "--quality") && i + 1 < argc) {
            char* end = nullptr;
            quality = std::strtod(argv[++i], &end);
            // The number must use up the whole argument: "0.5x" stops at the x and is refused, as
            // is 1.2 for being out of range.
            if (!end || *end || quality < -0.1 || quality > 1.0) {
                std::cerr << "oggenc: quality must be a number from -0.1 to 1.0\n";
                return 2;
            }
        } else if ((a == "-o" || a == "--output") && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "-d" || a == "--decode") {
            decode = true;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            // Also reached by -q or -o given last without a value. A lone dash is too short for
            // this test and is taken as an input, standing for standard input.
            std::cerr << "oggenc: unknown option " << a << "\n";
            usage();
            return 2;
        } else {
            inputs.push_back(a);
        }
    }
    // Several inputs cannot share one output, as each would overwrite the one before. Decoding and
    // standard input need an explicit output name. The emptiness test comes first because the last
    // one looks at inputs[0].
    if (inputs.empty() || (inputs.size() > 1 && !output.empty()) || (decode && output.empty()) ||
        (inputs[0] == "-" && output.empty())) {
        usage();
        return 2;
    }
    // Exactly one input is left at this point: decoding requires an output, and an output with
    // several inputs was refused above.
    if (decode) return decodeOne(inputs[0], output);
    int failures = 0;
    for (const auto& in : inputs) {
        std::string out = output;
        // Derived for each input in turn: sounds/pop.wav becomes sounds/pop.ogg, and a name
        // without an extension gains one.
        if (out.empty()) out = std::filesystem::path(in).replace_extension(".ogg").string();
        // A failed input does not stop the rest; the count only decides the exit code.
        failures += encodeOne(in, out, quality);
    }
    return failures ? 1 : 0;
}
