// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The repeat of a held button or bar: a first tick after the delay, then one every rate;
// it can be paused (the pointer left) and resumed (it came back).
#include <functional>

namespace zuvo {

class ZuvoRepeatTimer {
public:
    explicit ZuvoRepeatTimer(std::function<void()> tick) : Tick(std::move(tick)) {}
    ~ZuvoRepeatTimer() { reset(); }
    ZuvoRepeatTimer(const ZuvoRepeatTimer&) = delete;
    ZuvoRepeatTimer& operator=(const ZuvoRepeatTimer&) = delete;

    void start(double delay, double rate);
    void pause();
    void resume();
    // Stops, and forgets that it ran.
    void reset();
    bool running() const { return Running; }
    bool paused() const { return Paused; }

private:
    void schedule();
    std::function<void()> Tick;
    double Period = 0, Rate = 0;
    bool Running = false, Paused = false;
    int TimerId = 0;
};

} // namespace zuvo
