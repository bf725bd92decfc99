// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Joins several completions: wait() once per pending piece of work, done() as each
// finishes, begin(f) once all are started; f runs exactly once, when none is pending.
#include <functional>
#include <utility>

namespace zuvo {

class MultiWait {
public:
    void wait() { ++WaitingFor; }
    void done() {
        --WaitingFor;
        if (WaitingFor <= 0) complete();
    }
    void begin(std::function<void()> onComplete) {
        OnComplete = std::move(onComplete);
        if (WaitingFor <= 0) complete();
    }
    int waitingFor() const { return WaitingFor; }

    std::function<void()> OnComplete;
    int WaitingFor = 0;

private:
    void complete() {
        // Cleared before the call, so a completion that begins a new wait keeps it.
        std::function<void()> f = std::move(OnComplete);
        OnComplete = nullptr;
        if (f) f();
    }
};

} // namespace zuvo
