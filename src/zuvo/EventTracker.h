// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Remembers listeners as they are added so that a screen can remove them all at once.
// The dispatchers must outlive the tracker, or be cleared from it first.
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"

namespace zuvo {

class EventTracker {
public:
    struct Record {
        platform::EventDispatcher* Dispatcher;
        std::string Type;
        platform::Listener Listener;
        bool UseCapture;
    };

    ~EventTracker() = default;

    void listen(platform::EventDispatcher& dispatcher, const std::string& type, const platform::Listener& listener,
                bool useCapture = false, int priority = 0, bool useWeakReference = false);
    // Removes every recorded listener from its dispatcher and forgets them.
    void clear();
    std::size_t size() const { return Listeners.size(); }

private:
    std::vector<Record> Listeners;
};

} // namespace zuvo
