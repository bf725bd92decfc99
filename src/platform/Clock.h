// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The millisecond clock. Real mode: monotonic milliseconds since the process started.
// Manual mode (headless runs and tests): the clock stands still until advanced, so a run
// with a fixed seed repeats exactly.
#include <cstdint>

namespace platform {

class Clock {
public:
    // Milliseconds, truncated. Manual time keeps its fractions internally; the headless
    // loop sets it to start + n * 1000/60 (not a running sum), so frame 60 reads 1000.
    static std::int64_t now();
    static double nowExact();
    static void setManual(bool manual); // switching keeps the current reading
    static bool isManual();
    static void advance(double ms);     // manual mode only; ignored otherwise
    static void setTime(double ms);     // manual mode only
    // Real mode again, as at start (tests end with it).
    static void reset();
};

// The millisecond clock: monotonic ms since start; manual in headless mode.
inline std::int64_t getTimer() { return Clock::now(); }

} // namespace platform
