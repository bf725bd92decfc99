// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/EventTracker.h"

namespace zuvo {

void EventTracker::listen(platform::EventDispatcher& dispatcher, const std::string& type,
                          const platform::Listener& listener, bool useCapture, int priority, bool useWeakReference) {
    Listeners.push_back({&dispatcher, type, listener, useCapture});
    dispatcher.addEventListener(type, listener, useCapture, priority, useWeakReference);
}

void EventTracker::clear() {
    // Taken first: a removal may run code that listens through this tracker again.
    std::vector<Record> records;
    records.swap(Listeners);
    for (const Record& r : records) r.Dispatcher->removeEventListener(r.Type, r.Listener, r.UseCapture);
}

} // namespace zuvo
