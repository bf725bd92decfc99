// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoRepeatTimer.h"

#include "platform/Loop.h"

namespace zuvo {

// Chains one-shot timeouts on the main loop, each setting the next: a delay of 500 and a rate of
// 100 tick at about 500, 600 and 700 ms.
void ZuvoRepeatTimer::start(double delay, double rate) {
    reset();
    Period = delay;
    Rate = rate;
    Running = true;
    schedule();
}

void ZuvoRepeatTimer::schedule() {
    TimerId = platform::Loop::main().setTimeout(Period, [this] {
        TimerId = 0;
        Period = Rate; // after the first tick the timer runs at the repeat rate
        // Scheduled before the tick so that a tick calling reset() or pause() cancels the next
        // timeout.
        schedule();
        if (Tick) Tick();
    });
}

void ZuvoRepeatTimer::pause() {
    if (!Running || Paused) return;
    Paused = true;
    if (TimerId) platform::Loop::main().clearTimeout(TimerId);
    TimerId = 0;
}

void ZuvoRepeatTimer::resume() {
    if (!Running || !Paused) return;
    Paused = false;
    // Waits a whole Period again, not what was left of it.
    schedule();
}

void ZuvoRepeatTimer::reset() {
    if (TimerId) platform::Loop::main().clearTimeout(TimerId);
    TimerId = 0;
    Running = Paused = false;
}

} // namespace zuvo
