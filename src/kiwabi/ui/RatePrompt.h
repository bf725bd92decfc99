// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Feeds the platform's app-store rating prompt with the app's texts and counts the events
// after which it may appear; the prompt itself decides, from its thresholds, when to ask.
// The desktop has no such prompt: there the events are counted and nothing is ever shown.
#include <string>

namespace kiwabi {

class RatePrompt {
public:
    static inline std::string StoreIdentifier = "kiwabi";
    static constexpr int MinLaunches = 0;
    static constexpr int MinEvents = 3;
    static constexpr int MinDays = 1;
    static constexpr int CoolDownDays = 1;

    // Events counted in this run (a platform's prompt keeps its own count across runs).
    static inline int Events = 0;
    static void reset() {
        StoreIdentifier = "kiwabi";
        Events = 0;
    }

    // Whether the device offers a rating prompt.
    static bool isAvailable() { return false; }
    static void init();
    // One event that counts towards asking (a parent leaving the collection editor).
    static void trigger();

    RatePrompt() = delete;
};

} // namespace kiwabi
