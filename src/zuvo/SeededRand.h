// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A reproducible generator: the MT19937 Mersenne Twister with its standard seeding, so a
// given seed always yields the same sequence (particle layouts depend on it).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zuvo/ZuvoUtil.h"

namespace zuvo {

class SeededRand {
public:
    // A signed seed is taken as its unsigned 32-bit pattern.
    explicit SeededRand(std::int32_t seed) : SeededRand(static_cast<std::uint32_t>(seed)) {}
    explicit SeededRand(std::uint32_t seed = 5489u);

    std::uint32_t rand();
    // rand() / (2^32 - 1): both 0 and 1 are possible.
    double random() { return rand() / 4294967295.0; }
    double randSpread(double max) { return random() * 2 * max - max; }
    double randNumber(double max) { return random() * max; }
    double randRangeFloat(double min, double max) { return random() * (max - min) + min; }
    std::uint32_t randUint(std::uint32_t max) { return max == 0 ? 0 : rand() % max; }
    std::string randomHex(std::size_t count);

    template <class T> void arrayShuffle(std::vector<T>& list) {
        ZuvoUtil::arrayShuffle(list, [this](std::uint32_t max) { return randUint(max); });
    }

    std::array<std::uint32_t, 624> MT{};
    int Index = 0;

private:
    void regenerate();
};

} // namespace zuvo
