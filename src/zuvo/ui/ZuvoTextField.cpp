// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoTextField.h"

#include <algorithm>
#include <cmath>

#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "platform/TextInputEvent.h"
#include "platform/Window.h"
#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/UIEvent.h"
#include "zuvo/ui/ZuvoPanel.h"
#include "zuvo/ui/ZuvoStaticText.h"

namespace zuvo {

namespace vec = platform::vector;
using platform::KeyboardEvent;

namespace {
// Runs a one-line input built from a text node with a caret shape and a border shape above it. The
// focus is shared state: Focused points to the one field whose listeners sit on the main loop,
// hooked up by setFocus and removed by clearFocus. Key presses go through onKey to handleKey and
// typed text through onText to handleText. Both edit at the text node's selection, and placeCaret
// then scrolls the line and redraws the caret. Format is applied again after text is inserted or
// replaced as a whole, so the field keeps one look.
ZuvoTextField* Focused = nullptr;

// Byte ranges of the UTF-8 characters of a text.
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte gives the length: 0x41 is one byte, 0xC3 starts two, 0xE2 three and 0xF0
        // four. If the text ends inside a character, substr returns the shorter rest and the loop
        // stops.
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}
} // namespace

ZuvoTextField::ZuvoTextField(double width, double height, const Value& style)
    : Width(width), Height(height), Text(vec::TextField::create("input")), Style(StyleManager::getStylesheet(style)) {
    setName("ZuvoTextField");
    Text->setEditable(true);
    Text->setSelectable(true);
    Text->setMultiline(false);
    Border = vec::Shape::create("border");
    Caret = vec::Shape::create("caret");
    Caret->setVisible(false);
    addChild(Text);
    addChild(Caret);
    addChild(Border);
    // Must be set before redraw, which applies Format to the text and takes the caret's height and
    // colour from it.
    Format = ZuvoStaticText::formatOf(StyleManager::getStylesheet(StyleManager::text(Style, "textstyle", "text")));
    redraw();
}

ZuvoTextField::~ZuvoTextField() {
    // The loop's listeners and Focused both point at this object, so a focused field has to unhook
    // itself before it goes. The shapes that clearFocus redraws are still alive in the
    // destructor's body.
    if (Focused == this) clearFocus();
}

ZuvoTextField* ZuvoTextField::focused() {
    return Focused;
}

void ZuvoTextField::resize(double width, double height) {
    Width = width;
    Height = height;
    redraw();
}

void ZuvoTextField::redraw() {
    double margin = StyleManager::number(Style, "margin", 4);
    Text->setX(margin);
    Text->setY(margin);
    // The floor keeps a field smaller than its margins from getting a negative size: width 6 with
    // margin 4 would give -2 and becomes 0.
    Text->setWidth(std::max(0.0, Width - 2 * margin));
    Text->setHeight(std::max(0.0, Height - 2 * margin));
    graphics().clear();
    double bgalpha = StyleManager::number(Style, "bgalpha", 1);
    if (bgalpha > 0) {
        graphics().beginFill(uint32_t(StyleManager::number(Style, "bgcolor", 0xA0A0FF)), bgalpha);
        graphics().drawRect(0, 0, Width, Height);
        graphics().endFill();
    }
    // The border lies on its own shape, above the text.
    Border->graphics().clear();
    double w = StyleManager::number(Style, "borderwidth", 2);
    if (w > 0) {
        Border->graphics().lineStyle(w, uint32_t(StyleManager::number(Style, "bordercolor", 0xFFFFFF)),
                                     StyleManager::number(Style, "borderalpha", 1), vec::CapsStyle::Square,
                                     vec::JointStyle::Miter);
        // A stroke is centred on its path, so the path is inset by half the line. With Width 100
        // and w 2 it runs from 1 to 99 and the stroke covers 0 to 100.
        Border->graphics().drawRect(w / 2, w / 2, Width - w, Height - w);
    }
    Text->setDefaultTextFormat(Format);
    Text->setTextFormat(Format);
    // Comes last because the caret is placed from the text's position, width and format set above.
    placeCaret();
}

void ZuvoTextField::clear() {
    setInput("");
}
std::string ZuvoTextField::getInput() const {
    return Text->text();
}
int ZuvoTextField::getInputLength() const {
    return Text->length();
}

void ZuvoTextField::setInput(const std::string& text) {
    // The caret stays where it was (within the new text); setCaretIndex moves it.
    Text->setText(text);
    Text->setTextFormat(Format);
    placeCaret();
}

void ZuvoTextField::setCaretIndex(int index) {
    // Equal ends make an empty selection, which is a bare caret.
    Text->setSelection(index, index);
    placeCaret();
}

void ZuvoTextField::setTextColor(uint32_t rgb) {
    // Kept in Format, so the colour outlasts later redraws: they apply Format and do not read the
    // style's text format again.
    Format.color = rgb;
    Text->setDefaultTextFormat(Format);
    Text->setTextFormat(Format);
}

void ZuvoTextField::placeCaret() {
    Caret->setVisible(HasFocus && Active);
    Caret->graphics().clear();
    // These values serve when no character stands before the caret, as in an empty field. A size
    // of 12 gives a height of 14.4.
    double top = vec::TextField::GUTTER, h = Format.size.value_or(12) * 1.2;
    // Where the caret stands in the field (the field's scrolling included).
    auto caretX = [&] {
        int at = Text->caretIndex();
        double x = vec::TextField::GUTTER - Text->scrollH();
        if (at > 0)
            if (auto box = Text->getCharBoundaries(at - 1)) {
                // The caret stands at the right edge of the character before it. top and h are
                // captured by reference, so this call also fits the caret to that character's box.
                x = box->right();
                top = box->y;
                h = box->height;
            }
        return x;
    };
    double x = caretX();
    // A line longer than the field scrolls sideways to keep the caret in view.
    double right = Text->width() - vec::TextField::GUTTER;
    // Rounding up makes the whole-unit scroll cover the overshoot: a caret 3.2 units past the edge
    // scrolls the line by 4.
    if (x > right)
        Text->setScrollH(Text->scrollH() + int(std::ceil(x - right)));
    else if (x < vec::TextField::GUTTER)
        Text->setScrollH(Text->scrollH() - int(std::ceil(vec::TextField::GUTTER - x)));
    // The scroll may just have changed, so the position is worked out again before drawing.
    x = caretX();
    Caret->graphics().beginFill(Format.color.value_or(0));
    Caret->graphics().drawRect(Text->x() + x, Text->y() + top, 1, h);
    Caret->graphics().endFill();
}

void ZuvoTextField::setFocus() {
    // Focusing the focused field again must not add its listeners a second time.
    if (Focused == this) return;
    // The old field lets go first. Its clearFocus sets Focused to null, so the assignment below
    // has to follow it.
    if (Focused) Focused->clearFocus();
    Focused = this;
    HasFocus = true;
    auto& loop = platform::Loop::main();
    loop.addEventListener(KeyboardEvent::KEY_DOWN, platform::fn(this, &ZuvoTextField::onKey), false, FOCUS_PRIORITY);
    loop.addEventListener(platform::TextInputEvent::TEXT_INPUT, platform::fn(this, &ZuvoTextField::onText), false,
                          FOCUS_PRIORITY);
    if (auto* w = platform::Window::current()) w->startTextInput();
    placeCaret();
}

void ZuvoTextField::clearFocus() {
    // A field without the focus must not take it from the one that holds it.
    if (Focused != this) return;
    Focused = nullptr;
    // Cleared before placeCaret runs, which hides the caret on this flag.
    HasFocus = false;
    auto& loop = platform::Loop::main();
    loop.removeEventListener(KeyboardEvent::KEY_DOWN, platform::fn(this, &ZuvoTextField::onKey));
    loop.removeEventListener(platform::TextInputEvent::TEXT_INPUT, platform::fn(this, &ZuvoTextField::onText));
    placeCaret();
}

void ZuvoTextField::onKey(platform::Event& e) {
    if (auto* k = dynamic_cast<KeyboardEvent*>(&e)) handleKey(*k);
}
void ZuvoTextField::onText(platform::Event& e) {
    if (auto* t = dynamic_cast<platform::TextInputEvent*>(&e)) handleText(*t);
}

void ZuvoTextField::replaceSelection(const std::string& text) {
    // The selection's ends may come in either order, so they are sorted before the replacement.
    int b = std::min(Text->selectionBegin(), Text->selectionEnd()),
        en = std::max(Text->selectionBegin(), Text->selectionEnd());
    Text->replaceText(b, en, text);
    Text->setTextFormat(Format);
    // Indices count characters, not bytes. Inserting "né" (3 bytes) at index 3 puts the caret at
    // 5.
    int at = b + int(characters(text).size());
    Text->setSelection(at, at);
}

void ZuvoTextField::handleKey(KeyboardEvent& e) {
    if (!Active || !HasFocus) return;
    // A listed code returns before the event is stopped, so other listeners still get it and the
    // field does not edit.
    if (std::find(EventPassthroughCodes.begin(), EventPassthroughCodes.end(), e.charCode) !=
        EventPassthroughCodes.end())
        return;
    auto trigger = e.clone();
    // Arrows and Delete share their key codes with printable characters: they type none.
    bool plain = e.charCode == 0;
    const char* ui = nullptr;
    if (e.keyCode == KeyboardEvent::ENTER)
        ui = UIEvent::ENTER;
    else if (e.keyCode == KeyboardEvent::TAB)
        ui = UIEvent::TAB;
    else if (e.keyCode == KeyboardEvent::UP && plain)
        ui = UIEvent::UP;
    else if (e.keyCode == KeyboardEvent::DOWN && plain)
        ui = UIEvent::DOWN;
    // The field edits itself first, so a listener of the UIEvent sees the key's effect.
    int len = Text->length(), caret = Text->caretIndex();
    bool selection = Text->selectionBegin() != Text->selectionEnd();
    if (e.keyCode == KeyboardEvent::BACKSPACE) {
        if (selection)
            replaceSelection("");
        else if (caret > 0) {
            Text->replaceText(caret - 1, caret, "");
            // Backspace at caret 3 removes the character from 2 to 3 and leaves the caret at 2.
            Text->setSelection(caret - 1, caret - 1);
        }
    } else if (e.keyCode == KeyboardEvent::DELETE && plain) {
        if (selection)
            replaceSelection("");
        else if (caret < len)
            Text->replaceText(caret, caret + 1, "");
    } else if (e.keyCode == KeyboardEvent::LEFT && plain) {
        // The clamp keeps the caret at 0 when it is there already. Equal ends also drop a
        // selection.
        Text->setSelection(std::max(0, caret - 1), std::max(0, caret - 1));
    } else if (e.keyCode == KeyboardEvent::RIGHT && plain) {
        Text->setSelection(std::min(len, caret + 1), std::min(len, caret + 1));
    }
    placeCaret();
    // Nothing else on the screen receives the key, nor does the platform act on it.
    e.stopImmediatePropagation();
    e.preventDefault();
    // ui is still null for keys without a UIEvent of their own: those are swallowed without a
    // dispatch.
    if (ui) {
        UIEvent ev(ui, this, trigger);
        dispatchEvent(ev);
    }
}

void ZuvoTextField::handleText(platform::TextInputEvent& e) {
    if (!Active || !HasFocus) return;
    std::string typed;
    for (auto& c : characters(e.text))
        if (RefusedCharacters.find(c) == std::string::npos) typed += c;
    e.stopImmediatePropagation();
    // If every character was refused, the event has already been stopped, but a selection must not
    // be deleted by replacing it with nothing.
    if (typed.empty()) return;
    replaceSelection(typed);
    placeCaret();
}

} // namespace zuvo
