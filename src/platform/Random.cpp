// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Random.h"

#include <mutex>
#include <random>

namespace platform {

namespace {
std::mutex mutex;
std::mt19937_64& engine() {
    static std::mt19937_64 e{std::random_device{}()};
    return e;
}
} // namespace

double random() {
    std::lock_guard lock(mutex);
    // 53 random bits: every double in [0, 1) on the grid 2^-53, never 1.
    return double(engine()() >> 11) * (1.0 / 9007199254740992.0);
}

void setRandomSeed(std::uint32_t seed) {
    std::lock_guard lock(mutex);
    engine().seed(seed);
}

} // namespace platform
