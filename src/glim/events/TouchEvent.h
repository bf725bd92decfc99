// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's own touch event: the platform event model's event with a press flag and the
// point in the receiving object's and in the stage's coordinates.
#include <memory>
#include <string>

#include "platform/Event.h"

namespace glim {

class TouchEvent : public platform::Event {
public:
    static constexpr const char* DOWN = "GTEDown";
    static constexpr const char* UP = "GTEUp";
    static constexpr const char* MOVE = "GTEMove";
    static constexpr const char* DRAG = "GTEDrag";
    static constexpr const char* CLICK = "GTEClick";
    static constexpr const char* OVER = "GTEOver";
    static constexpr const char* OUT = "GTEOut";

    TouchEvent(std::string type, bool down = false, double localX = 0, double localY = 0, double stageX = 0,
               double stageY = 0)
        : Event(std::move(type)), down(down), localX(localX), localY(localY), stageX(stageX), stageY(stageY) {}

    std::shared_ptr<Event> clone() const override {
        return std::make_shared<TouchEvent>(type(), down, localX, localY, stageX, stageY);
    }
    std::string toString() const override {
        return "[TouchEvent type=\"" + type() + "\" stageX=" + std::to_string(stageX) +
               " stageY=" + std::to_string(stageY) + "]";
    }

    bool down;
    double localX, localY;
    double stageX, stageY;
};

} // namespace glim
