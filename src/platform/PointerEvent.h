// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pointer input in window pixels: the mouse (pointer 0) or one finger per pointer id.
// A window delivers one family only: fingers when a touch device is present, else the mouse.
#include <string>

#include "platform/Event.h"

namespace platform {

class PointerEvent : public Event {
public:
    static constexpr const char* POINTER_DOWN = "pointerDown";
    static constexpr const char* POINTER_MOVE = "pointerMove";
    static constexpr const char* POINTER_UP = "pointerUp";

    PointerEvent(std::string type, int pointerId, double x, double y, bool isTouch, bool buttonDown = false)
        : Event(std::move(type)), pointerId(pointerId), x(x), y(y), isTouch(isTouch), buttonDown(buttonDown) {}
    std::shared_ptr<Event> clone() const override {
        return std::make_shared<PointerEvent>(type(), pointerId, x, y, isTouch, buttonDown);
    }
    std::string toString() const override {
        return "[PointerEvent type=\"" + type() + "\" pointerId=" + std::to_string(pointerId) +
               " x=" + std::to_string(x) + " y=" + std::to_string(y) + (isTouch ? " touch" : " mouse") + "]";
    }

    int pointerId;
    double x, y;     // window pixels, origin top-left
    bool isTouch;
    bool buttonDown; // moves: whether the mouse button (or the finger) is down
};

} // namespace platform
