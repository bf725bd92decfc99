// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A one-line text input. While it is Active and has the keyboard focus it takes every key
// press (Enter, Tab, Up and Down become UIEvents) and the typed text, except the keys whose
// character codes are listed to pass through, and characters it refuses.
#include <memory>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "platform/vector/TextField.h"
#include "zuvo/Dict.h"
#include "zuvo/ui/ZuvoWidget.h"

namespace platform {
class KeyboardEvent;
class TextInputEvent;
} // namespace platform

namespace zuvo {

class ZuvoTextField : public platform::vector::Group, public platform::EventDispatcher, public ZuvoWidget {
public:
    // Key listeners of the focused field run ahead of the app's own.
    static constexpr int FOCUS_PRIORITY = 100000;

    ZuvoTextField(double width, double height, const Value& style = "textfield");
    ~ZuvoTextField() override;

    void resize(double width, double height);
    void redraw() override;
    void clear();
    std::string getInput() const;
    void setInput(const std::string& text);
    int getInputLength() const;
    void setCaretIndex(int index);
    void setTextColor(uint32_t rgb);
    // Takes the keyboard focus (from any other field).
    void setFocus();
    void clearFocus();
    // The field holding the keyboard focus, if any.
    static ZuvoTextField* focused();

    // What the platform delivers; the focused field's listeners call them.
    void handleKey(platform::KeyboardEvent& e);
    void handleText(platform::TextInputEvent& e);

    double Width, Height;
    bool Active = true;
    bool HasFocus = false;
    std::shared_ptr<platform::vector::TextField> Text;
    std::vector<uint32_t> EventPassthroughCodes;
    // Characters never typed into the field.
    std::string RefusedCharacters;
    Dict::Ptr Style;

private:
    void onKey(platform::Event& e);
    void onText(platform::Event& e);
    void placeCaret();
    void replaceSelection(const std::string& text);
    std::shared_ptr<platform::vector::Shape> Border, Caret;
    platform::vector::TextFormat Format;
};

} // namespace zuvo
