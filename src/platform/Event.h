// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform's event model: an event has a type, a target and a phase; listeners may
// stop it (propagation, or immediately) and prevent its default action.
#include <memory>
#include <string>

namespace platform {

class EventDispatcher;

// Type, bubbles and cancelable are fixed at construction. Target, current target and phase are
// written by EventDispatcher, a friend, as the event travels; listeners answer through the stop
// methods and preventDefault, whose flags the dispatcher reads between calls.
class Event {
public:
    enum Phase { NONE = 0, CAPTURING_PHASE = 1, AT_TARGET = 2, BUBBLING_PHASE = 3 };

    explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
        : type_(std::move(type)), bubbles_(bubbles), cancelable_(cancelable) {}
    virtual ~Event() = default;

    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    bool cancelable() const { return cancelable_; }
    EventDispatcher* target() const { return target_; }
    EventDispatcher* currentTarget() const { return currentTarget_; }
    Phase eventPhase() const { return phase_; }

    // The other listeners of the current dispatcher still run; dispatchEvent tests this flag
    // before it goes on to the next one.
    void stopPropagation() { stopped_ = true; }
    // Both flags are needed: callListeners tests stoppedNow_ after each listener, dispatchEvent
    // tests stopped_ between dispatchers.
    void stopImmediatePropagation() { stopped_ = stoppedNow_ = true; }
    void preventDefault() {
        if (cancelable_) prevented_ = true;
    }
    bool isDefaultPrevented() const { return prevented_; }
    bool isPropagationStopped() const { return stopped_; }
    bool isImmediatePropagationStopped() const { return stoppedNow_; }

    // The copy takes only the constructor's arguments, so target, phase and flags start afresh. A
    // subclass with data of its own has to override this, or its clone is a plain Event.
    virtual std::shared_ptr<Event> clone() const { return std::make_shared<Event>(type_, bubbles_, cancelable_); }
    // "[Event type="x" bubbles=false cancelable=false]"
    virtual std::string toString() const {
        return "[Event type=\"" + type_ + "\" bubbles=" + (bubbles_ ? "true" : "false") +
               " cancelable=" + (cancelable_ ? "true" : "false") + "]";
    }

private:
    friend class EventDispatcher;
    std::string type_;
    bool bubbles_, cancelable_;
    bool stopped_ = false, stoppedNow_ = false, prevented_ = false;
    // Neither pointer owns its dispatcher. After a dispatch target_ keeps its value, while
    // currentTarget_ is null again.
    EventDispatcher* target_ = nullptr;
    EventDispatcher* currentTarget_ = nullptr;
    Phase phase_ = NONE;
};

// An asynchronous failure report (I/O error, time-out, ...): a type and a text.
class ErrorEvent : public Event {
public:
    static constexpr const char* ERROR = "error";
    static constexpr const char* IO_ERROR = "ioError";
    // Bubbles and cancelable stay false, so ancestors see the event only in the capture phase and
    // preventDefault does nothing.
    ErrorEvent(std::string type, std::string text, int errorID = 0)
        : Event(std::move(type)), text(std::move(text)), errorID(errorID) {}
    std::shared_ptr<Event> clone() const override { return std::make_shared<ErrorEvent>(type(), text, errorID); }
    // "[ErrorEvent type="ioError" text="..."]"
    std::string toString() const override {
        return "[ErrorEvent type=\"" + type() + "\" text=\"" + text + "\"" +
               (errorID ? " errorID=" + std::to_string(errorID) : std::string()) + "]";
    }
    std::string text;
    int errorID;
};

} // namespace platform
