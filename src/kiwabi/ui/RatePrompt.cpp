#include "kiwabi/ui/RatePrompt.h"

namespace kiwabi {

// A platform with a rating prompt would set it up here with the store identifier, the texts
// "RateTitle", "RatePrompt", "RateNow", "RateLater", "RateNever" and the thresholds.
void RatePrompt::init() {
    if (!isAvailable()) return;
}

void RatePrompt::trigger() {
    if (!isAvailable()) return;
}

} // namespace kiwabi
