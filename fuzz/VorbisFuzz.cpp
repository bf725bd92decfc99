// SPDX-License-Identifier: GPL-3.0-or-later
// Ogg Vorbis, as recordings and spoken names are decoded. Mutated bytes would nearly always
// fail the pages' checksums and stop in the Ogg layer: every whole page found has its CRC
// set right first, so that the mutations reach the Vorbis decoder.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "native/VorbisCodec.h"

namespace {

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, starting at 0.
std::uint32_t oggCrc(const std::uint8_t* p, std::size_t n) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}

void fixPageCrcs(std::vector<std::uint8_t>& b) {
    std::size_t at = 0;
    while (at + 27 <= b.size()) {
        if (b[at] != 'O' || b[at + 1] != 'g' || b[at + 2] != 'g' || b[at + 3] != 'S') {
            ++at;
            continue;
        }
        const std::size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) return;
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += b[at + 27 + s];
        const std::size_t length = 27 + segments + body;
        if (at + length > b.size()) return;
        for (int k = 22; k < 26; ++k) b[at + k] = 0;
        const std::uint32_t crc = oggCrc(&b[at], length);
        for (int k = 0; k < 4; ++k) b[at + 22 + k] = std::uint8_t(crc >> (8 * k)); // little-endian
        at += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    fixPageCrcs(bytes);
    native::VorbisCodec::isCompleteOgg(bytes.data(), bytes.size());
    auto pcm = native::VorbisCodec::decode(bytes.data(), bytes.size());
    if (pcm) fuzz::check(pcm->size() % 2 == 0 && pcm->size() / 2 <= native::VorbisCodec::MAX_DECODED_FRAMES);
    return 0;
}
