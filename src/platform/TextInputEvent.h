// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "textInput": text typed into the window (UTF-8), after keyboard layout and composition.
#include "platform/Event.h"

namespace platform {

class TextInputEvent : public Event {
public:
    static constexpr const char* TEXT_INPUT = "textInput";
    explicit TextInputEvent(std::string text) : Event(TEXT_INPUT, false, true), text(std::move(text)) {}
    std::shared_ptr<Event> clone() const override { return std::make_shared<TextInputEvent>(text); }
    std::string toString() const override { return "[TextInputEvent type=\"textInput\" text=\"" + text + "\"]"; }
    std::string text;
};

} // namespace platform
