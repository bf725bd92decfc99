// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/SeededRand.h"

namespace zuvo {

// Fills a 624-word state from the seed, from which rand() scrambles and returns one word per call.
// Index 0 means a new batch is due, so regenerate() runs on the first call and after each 624.
SeededRand::SeededRand(std::uint32_t seed) {
    MT[0] = seed;
    for (std::uint32_t i = 1; i < 624; ++i) MT[i] = 1812433253u * (MT[i - 1] ^ (MT[i - 1] >> 30)) + i;
    Index = 0;
}

void SeededRand::regenerate() {
    for (int i = 0; i < 624; ++i) {
        std::uint32_t y = (MT[i] & 0x80000000u) | (MT[(i + 1) % 624] & 0x7FFFFFFFu);
        // Updated in place, so order matters: i = 227 already uses the new MT[0].
        MT[i] = MT[(i + 397) % 624] ^ (y >> 1);
        if (y & 1u) MT[i] ^= 0x9908B0DFu;
    }
}

std::uint32_t SeededRand::rand() {
    if (Index == 0) regenerate();
    std::uint32_t y = MT[Index];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    Index = (Index + 1) % 624;
    return y;
}

std::string SeededRand::randomHex(std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out += digits[randUint(16)];
    return out;
}

} // namespace zuvo
