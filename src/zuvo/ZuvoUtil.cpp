#include "zuvo/ZuvoUtil.h"

#include <cmath>
#include <random>

namespace zuvo {

namespace {
std::mt19937& generator() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}
} // namespace

double ZuvoUtil::random() {
    // 32 random bits over 2^32: never reaches 1.
    return generator()() / 4294967296.0;
}

void ZuvoUtil::seedRandom(std::uint32_t seed) { generator().seed(seed); }

int ZuvoUtil::rand(double max) { return static_cast<int>(std::floor(random() * max)); }

std::uint32_t ZuvoUtil::randUint(std::uint32_t max) {
    if (max == 0) return 0;
    return static_cast<std::uint32_t>(std::floor(random() * max));
}

double ZuvoUtil::randFloat(double max) { return random() * max; }

int ZuvoUtil::randRange(int min, int max) {
    return static_cast<int>(std::floor(random() * (double(max) - double(min)))) + min;
}

double ZuvoUtil::randRangeFloat(double min, double max) { return random() * (max - min) + min; }

bool ZuvoUtil::randBoolean() { return random() >= 0.5; }

std::uint32_t ZuvoUtil::randColor(std::uint32_t color1, std::uint32_t color2) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (color1 >> shift) & 0xFF, b = (color2 >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(randRange(a, b) & 0xFF) << shift;
    }
    return out;
}

} // namespace zuvo
