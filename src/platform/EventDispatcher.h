// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Per-type listener lists with priority (higher first; equal priorities in the order they
// were added), a capture flag and weak registration. A dispatcher that sits in a tree
// overrides eventParent(); events then run capture (root first), target, and bubble phases.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Fn.h"

namespace platform {

using Listener = Fn<void(Event&)>;

class EventDispatcher {
public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    virtual ~EventDispatcher() = default;

    // The same (type, listener, capture) is registered at most once; adding it again keeps
    // the first registration. A weak registration is dropped once its Fn has expired.
    void addEventListener(const std::string& type, Listener listener, bool useCapture = false, int priority = 0,
                          bool useWeakReference = false);
    void removeEventListener(const std::string& type, const Listener& listener, bool useCapture = false);
    bool hasEventListener(const std::string& type) const;
    // Whether this object or one of its ancestors has a listener for the type.
    bool willTrigger(const std::string& type) const;
    // Returns false when a listener prevented the default action.
    bool dispatchEvent(Event& event);
    // Every listener gone, as if none had been added (one being called finishes its call).
    void removeAllListeners();

protected:
    virtual EventDispatcher* eventParent() const { return nullptr; }

private:
    struct Entry {
        Listener listener;
        bool capture;
        int priority;
        bool weak;
        std::shared_ptr<bool> removed;
    };
    void callListeners(Event& event, bool capture);
    std::map<std::string, std::vector<Entry>> listeners_;
};

} // namespace platform
