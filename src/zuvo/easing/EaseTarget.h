// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a tween needs of its target: real-valued properties by name, whether it is still on a
// stage, and the "ClearEasers" notice. Display objects implement it (zuvo knows no display).
#include <string>
#include <string_view>

#include "platform/EventDispatcher.h"

namespace zuvo {

class EaseTarget {
public:
    virtual ~EaseTarget() = default;
    // Unknown names read as 0 and are not written.
    virtual double getEaseProperty(std::string_view name) const = 0;
    virtual void setEaseProperty(std::string_view name, double value) = 0;
    // Whether the named property is empty (none); display objects answer for "stage" and "parent".
    virtual bool isEasePropertyEmpty(std::string_view name) const = 0;
    virtual bool easeTargetOnStage() const = 0;
    virtual void addEaseListener(const std::string& type, const platform::Listener& listener) = 0;
    virtual void removeEaseListener(const std::string& type, const platform::Listener& listener) = 0;
    // Takes the target out of its parent, if it has one (EaseAny::REMOVE).
    virtual void removeFromParent() {}
};

} // namespace zuvo
