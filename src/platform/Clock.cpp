// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace platform {

namespace {
using Steady = std::chrono::steady_clock;
const Steady::time_point start = Steady::now();
std::atomic<bool> manual{false};
std::atomic<double> manualTime{0};
std::atomic<double> realOffset{0}; // keeps the reading continuous when leaving manual mode

double realNow() {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count() + realOffset.load();
}
} // namespace

double Clock::nowExact() { return manual.load() ? manualTime.load() : realNow(); }

std::int64_t Clock::now() { return static_cast<std::int64_t>(std::floor(nowExact())); }

// Both directions compute the new mode's time before the flag changes, so the reading does not
// jump.
void Clock::setManual(bool m) {
    if (m == manual.load()) return;
    if (m) {
        manualTime = realNow();
    } else {
        double target = manualTime.load();
        // realNow already includes the old offset, so the difference is added to it. With manual
        // time at 5000 and real time at 1200 the offset grows by 3800, and real mode goes on from
        // 5000.
        realOffset = realOffset.load() + (target - realNow());
    }
    manual = m;
}

bool Clock::isManual() { return manual.load(); }

void Clock::advance(double ms) {
    // NaN, infinite and negative steps are ignored, so advance cannot move time backwards; setTime
    // can.
    if (!manual.load() || !std::isfinite(ms) || ms < 0) return;
    manualTime = manualTime.load() + ms;
}

void Clock::reset() {
    setManual(false);
    manualTime = 0;
}

void Clock::setTime(double ms) {
    if (!manual.load() || !std::isfinite(ms)) return;
    manualTime = ms;
}

} // namespace platform
