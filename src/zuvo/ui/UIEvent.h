// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a debug widget reports: the widget that sent it, the platform event that caused it
// (or none) and any value.
#include <memory>
#include <string>

#include "platform/Event.h"
#include "zuvo/Value.h"

namespace zuvo {

// Carries a widget's report to the listeners registered under its type string. A sender such as
// ZuvoButton builds the event on its stack with itself as Source and passes it to dispatchEvent by
// reference, so a listener that wants to keep it needs clone(). Source is a raw pointer and does
// not keep the widget alive, while Trigger is shared.
class ZuvoWidget;

class UIEvent : public platform::Event {
public:
    static constexpr const char* CLICK_INSTANT = "ZuvoUIClickInstant";
    static constexpr const char* CLICK_REPEAT = "ZuvoUIClickRepeat";
    static constexpr const char* TOGGLE_DOWN = "ZuvoUIToggleDown";
    static constexpr const char* TOGGLE_UP = "ZuvoUIToggleUp";
    static constexpr const char* TOGGLED = "ZuvoUIToggled";
    static constexpr const char* SCROLLED = "ZuvoUIScrolled";
    static constexpr const char* SCROLLING = "ZuvoUIScrolling";
    static constexpr const char* DONESCROLLING = "ZuvoUIDoneScrolling";
    static constexpr const char* SELECTED = "ZuvoUISelected";
    static constexpr const char* RESELECTED = "ZuvoUIReselected";
    static constexpr const char* DESELECTED = "ZuvoUIDeselected";
    static constexpr const char* ENTER = "ZuvoUIEnter";
    static constexpr const char* TAB = "ZuvoUITab";
    static constexpr const char* UP = "ZuvoUIUp";
    static constexpr const char* DOWN = "ZuvoUIDown";

    UIEvent(std::string type, ZuvoWidget* source, std::shared_ptr<platform::Event> trigger = nullptr,
            Value data = Value())
        : Event(std::move(type)), Source(source), Trigger(std::move(trigger)), Data(std::move(data)) {}

    // The copy shares the Trigger event instead of cloning it and points at the same Source, so
    // the widget must still exist when the copy's Source is used.
    std::shared_ptr<platform::Event> clone() const override {
        return std::make_shared<UIEvent>(type(), Source, Trigger, Data);
    }
    std::string toString() const override { return "UIEvent " + type(); }

    ZuvoWidget* Source;
    std::shared_ptr<platform::Event> Trigger;
    Value Data;
};

} // namespace zuvo
