// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One touch slot: the pointer input recorded since the last frame, delivered by the stage's
// per-frame walk.
#include <cstdint>

#include "glim/events/TouchEvent.h"

namespace glim {

class TouchInfo {
public:
    double StageX = 0, StageY = 0; // viewport pixels
    bool Active = false;
    bool Deactivate = false;
    bool Stopped = false;
    std::uint32_t DownTime = 0; // 0: no click can follow
    double DownX = 0, DownY = 0;
    TouchEvent* CurrEvent = nullptr; // the stage owns the event objects
    TouchEvent* ClickEvent = nullptr;

    void setEvent(TouchEvent* event, double x, double y) {
        CurrEvent = event;
        event->stageX = x;
        event->stageY = y;
    }
};

} // namespace glim
