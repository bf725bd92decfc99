// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/ui/RatePrompt.h"

namespace kiwabi {

// A platform with a rating prompt would set it up here with the store identifier, the texts
// "RateTitle", "RatePrompt", "RateNow", "RateLater", "RateNever" and the thresholds.
void RatePrompt::init() {
    Events = 0;
    if (!isAvailable()) return;
}

// A platform with a prompt would pass the event on to it here.
void RatePrompt::trigger() {
    ++Events;
    if (!isAvailable()) return;
}

} // namespace kiwabi
