// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "resize": the window's drawable size changed (pixels).
#include "platform/Event.h"

namespace platform {

// Pairs a width and height with one fixed event type, so clone() builds a fresh event from those
// two numbers alone; anything else set on the base Event is not carried over.
class ResizeEvent : public Event {
public:
    static constexpr const char* RESIZE = "resize";
    ResizeEvent(int width, int height) : Event(RESIZE), width(width), height(height) {}
    std::shared_ptr<Event> clone() const override { return std::make_shared<ResizeEvent>(width, height); }
    std::string toString() const override {
        return "[ResizeEvent type=\"resize\" width=" + std::to_string(width) + " height=" + std::to_string(height) +
               "]";
    }
    int width, height;
};

} // namespace platform
