// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame clock's per-frame notice: how much clock time this frame added (always the
// fixed frame time) and how much real time passed since the previous frame update.
#include <memory>
#include <string>

#include "platform/Event.h"

namespace zuvo {

class TimeEvent : public platform::Event {
public:
    static constexpr const char* UPDATE = "TimeZuvoEvent";

    explicit TimeEvent(std::string type = UPDATE, double updateDelta = 0, double updateRealDelta = 0)
        : platform::Event(std::move(type)), UpdateDelta(updateDelta), UpdateRealDelta(updateRealDelta) {}

    std::shared_ptr<platform::Event> clone() const override {
        return std::make_shared<TimeEvent>(type(), UpdateDelta, UpdateRealDelta);
    }
    std::string toString() const override { return "TimeEvent " + type(); }

    double UpdateDelta;     // seconds of clock time
    double UpdateRealDelta; // measured seconds
};

} // namespace zuvo
