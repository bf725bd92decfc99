// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/EventDispatcher.h"

#include <algorithm>

namespace platform {

void EventDispatcher::addEventListener(const std::string& type, Listener listener, bool useCapture, int priority,
                                       bool useWeakReference) {
    if (!listener) return;
    auto& list = listeners_[type];
    // Priority is not compared, so adding a listener again with another priority changes nothing.
    for (const auto& e : list)
        if (e.capture == useCapture && e.listener == listener && !*e.removed) return;
    // The new entry goes before the first one of lower priority, hence behind its equals. With
    // priorities 5, 0, 0 in the list, a 3 lands after the 5 and another 0 lands at the end.
    auto it = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.priority < priority; });
    list.insert(it, Entry{std::move(listener), useCapture, priority, useWeakReference, std::make_shared<bool>(false)});
}

void EventDispatcher::removeEventListener(const std::string& type, const Listener& listener, bool useCapture) {
    auto found = listeners_.find(type);
    if (found == listeners_.end()) return;
    auto& list = found->second;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->capture == useCapture && it->listener == listener) {
            *it->removed = true; // a dispatch in progress skips it
            list.erase(it);
            break;
        }
    }
    // Empty lists are erased, so the map holds only types that have entries.
    if (list.empty()) listeners_.erase(found);
}

void EventDispatcher::removeAllListeners() {
    // The map is emptied before the flags are set; the entries live on in the local copy until the
    // loop is done.
    auto all = std::move(listeners_);
    listeners_.clear();
    for (auto& [type, list] : all)
        for (auto& e : list) *e.removed = true; // a dispatch in progress skips them
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    auto found = listeners_.find(type);
    if (found == listeners_.end()) return false;
    // An expired listener can stay in the list until a dispatch sweeps it out, so it is not
    // counted here.
    for (const auto& e : found->second)
        if (!e.listener.expired()) return true;
    return false;
}

bool EventDispatcher::willTrigger(const std::string& type) const {
    // Capture flags are not looked at, so true does not promise that a given event will reach the
    // listener found.
    for (const EventDispatcher* d = this; d; d = d->eventParent())
        if (d->hasEventListener(type)) return true;
    return false;
}

void EventDispatcher::callListeners(Event& event, bool capture) {
    auto found = listeners_.find(event.type());
    if (found == listeners_.end()) return;
    // Listeners added during the dispatch wait for the next one; removed ones are skipped.
    std::vector<Entry> snapshot;
    for (const auto& e : found->second)
        if (e.capture == capture) snapshot.push_back(e);
    event.currentTarget_ = this;
    bool sawExpired = false;
    for (auto& e : snapshot) {
        if (*e.removed) continue;
        if (e.listener.expired()) {
            sawExpired = true;
            continue;
        }
        // The call runs on the snapshot's entry, so a listener may add or remove listeners, itself
        // included, without disturbing this loop.
        e.listener(event);
        if (event.stoppedNow_) break;
    }
    if (sawExpired) {
        // Searched for again because a listener may have erased the list, which would leave the
        // first iterator dangling.
        auto again = listeners_.find(event.type());
        if (again != listeners_.end()) {
            std::erase_if(again->second, [](const Entry& e) { return e.listener.expired(); });
            if (again->second.empty()) listeners_.erase(again);
        }
    }
}

bool EventDispatcher::dispatchEvent(Event& event) {
    event.target_ = this;
    // The stop flags are cleared so that an event stopped in an earlier dispatch can be sent
    // again.
    event.stopped_ = event.stoppedNow_ = false;
    std::vector<EventDispatcher*> chain; // ancestors, nearest first
    // The path is fixed before the first listener runs, so a change to the tree during the
    // dispatch does not alter it. The pointers are plain, so the ancestors must live until the
    // dispatch ends.
    for (EventDispatcher* p = eventParent(); p; p = p->eventParent()) chain.push_back(p);

    event.phase_ = Event::CAPTURING_PHASE;
    // The chain is walked backwards to start at the root; the target itself is not in it.
    for (auto it = chain.rbegin(); it != chain.rend() && !event.stopped_; ++it) (*it)->callListeners(event, true);
    if (!event.stopped_) {
        event.phase_ = Event::AT_TARGET;
        // Only listeners without the capture flag run at the target; capturing ones serve the
        // descendants' events.
        callListeners(event, false);
    }
    if (event.bubbles()) {
        event.phase_ = Event::BUBBLING_PHASE;
        for (auto* p : chain) {
            if (event.stopped_) break;
            p->callListeners(event, false);
        }
    }
    event.phase_ = Event::NONE;
    event.currentTarget_ = nullptr;
    return !event.isDefaultPrevented();
}

} // namespace platform
