// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Files.h"

namespace platform::audio {

namespace {

// Turns the bytes of a RIFF WAVE file into float samples and back. parse() walks the chunks in
// order, keeps the fmt fields until the data chunk comes and returns once that is converted, so
// fmt must come first and whatever follows the data is ignored. load() and save() add file access
// around parse() and encode(). Numbers are assembled and split byte by byte, lowest first, so the
// machine's byte order does not matter.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_FLOAT = 3;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;

} // namespace

Result<WavFile> WavFile::parse(const std::uint8_t* bytes, std::size_t count) {
    auto fail = [](std::string message) { return Result<WavFile>::failure(std::move(message)); };
    WavFile out;
    // The length test comes first, since the comparisons read up to byte 12. The size stored in
    // bytes 4 to 7 is not checked.
    if (count < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return fail("not a RIFF WAVE file");
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFmt = false;
    std::size_t pos = 12;
    // A whole chunk header must fit, which also keeps the subtraction for avail from wrapping
    // below zero.
    while (pos + 8 <= count) {
        const std::uint8_t* chunk = bytes + pos;
        std::size_t size = le32(chunk + 4);
        std::size_t body = pos + 8;
        std::size_t avail = count - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the body, so a shorter chunk would be read
            // past its end.
            if (size < 16 || size > avail) {
                return fail("bad fmt chunk");
            }
            format = le16(chunk + 8);
            channels = le16(chunk + 10);
            rate = le32(chunk + 12);
            bits = le16(chunk + 22);
            if (format == FORMAT_EXTENSIBLE) {
                if (size < 40) {
                    return fail("bad extensible fmt chunk");
                }
                format = le16(chunk + 8 + 24); // first two bytes of the sub-format GUID
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) {
                return fail("data chunk before fmt chunk");
            }
            // Nonzero channels also matter for the frame division further down.
            if (channels == 0 || channels > 32 || rate == 0 || rate > 768000) {
                return fail("unsupported channel count or sample rate");
            }
            const bool isFloat = format == FORMAT_FLOAT && (bits == 32 || bits == 64);
            const bool isInt = format == FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (!isFloat && !isInt) {
                return fail("unsupported sample format " + std::to_string(format) + "/" + std::to_string(bits) +
                            " bits");
            }
            size = std::min(size, avail);
            const std::size_t bytesPerSample = bits / 8;
            // Rounds down to whole frames: 10 bytes of 16-bit stereo give 10 / 4 = 2 frames, so 4
            // samples, and the last 2 bytes are left out.
            const std::size_t n = size / (bytesPerSample * channels) * channels;
            out.Samples.resize(n);
            const std::uint8_t* p = bytes + body;
            for (std::size_t i = 0; i < n; ++i, p += bytesPerSample) {
                float v;
                if (isFloat && bits == 32) {
                    std::uint32_t u = le32(p);
                    std::memcpy(&v, &u, 4);
                } else if (isFloat) {
                    std::uint64_t u = le32(p) | (std::uint64_t(le32(p + 4)) << 32);
                    double d;
                    std::memcpy(&d, &u, 8);
                    v = float(d);
                } else if (bits == 8) {
                    // 8-bit samples are unsigned with silence at 128: 0 becomes -1 and 255 becomes
                    // about 0.992.
                    v = (int(p[0]) - 128) / 128.0f;
                } else if (bits == 16) {
                    v = std::int16_t(le16(p)) / 32768.0f;
                } else if (bits == 24) {
                    // The three bytes go to the top of the word so that the shift back down
                    // extends the sign: FF FF FF becomes -256, then -1.
                    std::int32_t s = std::int32_t((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                                                  (std::uint32_t(p[2]) << 24)) >> 8;
                    v = s / 8388608.0f;
                } else {
                    v = float(double(std::int32_t(le32(p))) / 2147483648.0);
                }
                // NaN and infinity become silence; finite float samples beyond 1 are kept as they
                // are.
                out.Samples[i] = std::isfinite(v) ? v : 0.0f;
            }
            out.SampleRate = int(rate);
            out.Channels = channels;
            return out;
        }
        if (size > avail) break;
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5
        // advances by 6.
        pos = body + size + (size & 1);
    }
    return fail(haveFmt ? "no data chunk" : "no fmt chunk");
}

Result<WavFile> WavFile::load(const std::string& path) {
    auto bytes = Files::readBytes(path, Files::SOUND_MAX_BYTES);
    if (!bytes) return Result<WavFile>::failure(bytes.error());
    return parse(bytes->data(), bytes->size());
}

std::vector<std::uint8_t> WavFile::encode(bool asFloat) const {
    const std::uint16_t bits = asFloat ? 32 : 16;
    const std::uint32_t dataSize = std::uint32_t(Samples.size() * (bits / 8));
    std::vector<std::uint8_t> v;
    v.reserve(44 + dataSize);
    auto tag = [&v](const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(text[i]));
    };
    tag("RIFF");
    // Float files carry the extension size field (0), as readers of the format expect.
    const std::uint32_t fmtSize = asFloat ? 18 : 16;
    // Counts everything after this field: 4 for WAVE, 8 for each of the two chunk headers, then
    // the chunk bodies. With 100 bytes of 16-bit data that is 136, in a file of 144.
    put32(v, 20 + fmtSize + dataSize);
    tag("WAVE");
    tag("fmt ");
    put32(v, fmtSize);
    put16(v, asFloat ? FORMAT_FLOAT : FORMAT_PCM);
    put16(v, std::uint16_t(Channels));
    put32(v, std::uint32_t(SampleRate));
    put32(v, std::uint32_t(SampleRate * Channels * (bits / 8)));
    put16(v, std::uint16_t(Channels * (bits / 8)));
    put16(v, bits);
    if (asFloat) put16(v, 0);
    tag("data");
    put32(v, dataSize);
    for (float s : Samples) {
        if (asFloat) {
            std::uint32_t u;
            std::memcpy(&u, &s, 4);
            put32(v, u);
        } else {
            // Without the clamp a sample beyond 1 would not fit in 16 bits; a non-finite one is
            // written as silence.
            float c = std::clamp(std::isfinite(s) ? s : 0.0f, -1.0f, 1.0f);
            // Scales by 32767, so -32768 is never written. parse() divides by 32768, so 1.0 comes
            // back as about 0.99997.
            put16(v, std::uint16_t(std::int16_t(std::lrint(c * 32767.0f))));
        }
    }
    return v;
}

Status WavFile::save(const std::string& path, bool asFloat) const {
    return Files::writeBytes(path, encode(asFloat));
}

} // namespace platform::audio
