// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process-wide uniform random generator. Seeded from the system at start; a fixed
// seed (`--seed N`) makes every draw reproducible.
#include <cstdint>

namespace platform {

// Uniform in [0, 1).
double random();
void setRandomSeed(std::uint32_t seed);

} // namespace platform
