// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "keyDown" / "keyUp". Cancelable: a listener that prevents the default of a key press
// stops the platform's own action for it (the back key closes the app).
#include <cstdint>

#include "platform/Event.h"

namespace platform {

class KeyboardEvent : public Event {
public:
    static constexpr const char* KEY_DOWN = "keyDown";
    static constexpr const char* KEY_UP = "keyUp";

    // Key codes. Escape and the Android back key arrive as BACK, the menu/application key
    // as MENU; Enter, Tab, Backspace and the printable keys as their character codes; the
    // arrows and the backquote key as the classic desktop codes the app's screens test.
    static constexpr std::uint32_t BACK = 0x01000016;
    static constexpr std::uint32_t MENU = 0x01000012;
    static constexpr std::uint32_t BACKSPACE = 8;
    static constexpr std::uint32_t TAB = 9;
    static constexpr std::uint32_t ENTER = 13;
    static constexpr std::uint32_t SPACE = 32;
    static constexpr std::uint32_t LEFT = 37;
    static constexpr std::uint32_t UP = 38;
    static constexpr std::uint32_t RIGHT = 39;
    static constexpr std::uint32_t DOWN = 40;
    static constexpr std::uint32_t DELETE = 46;
    static constexpr std::uint32_t BACKQUOTE = 192;

    KeyboardEvent(std::string type, std::uint32_t keyCode, std::uint32_t charCode = 0, bool shiftKey = false,
                  bool ctrlKey = false, bool altKey = false)
        : Event(std::move(type), true, true),
          keyCode(keyCode),
          charCode(charCode),
          shiftKey(shiftKey),
          ctrlKey(ctrlKey),
          altKey(altKey) {}
    std::shared_ptr<Event> clone() const override {
        return std::make_shared<KeyboardEvent>(type(), keyCode, charCode, shiftKey, ctrlKey, altKey);
    }
    std::string toString() const override {
        return "[KeyboardEvent type=\"" + type() + "\" keyCode=" + std::to_string(keyCode) +
               " charCode=" + std::to_string(charCode) + "]";
    }

    std::uint32_t keyCode;
    std::uint32_t charCode; // Unicode of the character the key types (0 for none)
    bool shiftKey, ctrlKey, altKey;
};

} // namespace platform
