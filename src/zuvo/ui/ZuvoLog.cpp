// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoLog.h"

#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/UIEvent.h"

namespace zuvo {

namespace vec = platform::vector;

// Keeps a text field and a scroll bar in step in both directions. addItem and clear change the
// text and call textScrolled, which copies its range and position to the bar; a move of the bar
// comes back through onScrolled, which scrolls the text. Syncing stops the first path from setting
// off the second. While the thumb is dragged, Pinned keeps new lines from scrolling to the end.
// redraw replaces the bar but keeps the text and its lines.
ZuvoLog::ZuvoLog(double width, double height, const Value& style) : ZuvoPanel(width, height, style) {
    setName("ZuvoLog");
    redraw();
}

void ZuvoLog::resize(double width, double height) {
    Width = width;
    Height = height;
    redraw();
}

void ZuvoLog::redraw() {
    ZuvoPanel::redraw();
    if (!Style) return; // the panel's constructor draws before the log exists
    removeChildren();
    Value barStyle = Style->get("scrollbar");
    if (!barStyle.isDict()) barStyle = "scrollbar";
    Scrollbar = std::make_shared<ZuvoScrollbar>(Height, ZuvoScrollbar::VERTICAL, barStyle);
    VisibleWidth = Width - Scrollbar->Width;
    if (!Text) {
        Text = std::make_shared<ZuvoStaticText>("", VisibleWidth, Height,
                                                Value(StyleManager::text(Style, "textstyle", "bodytext")));
        // Set after construction because the text's own redraw takes multiline from the style and
        // turns selection off; a later Text->redraw() would do so again.
        Text->setMultiline(true);
        Text->setWordWrap(true);
        Text->setSelectable(true);
    } else {
        Text->setWidth(VisibleWidth);
        Text->setHeight(Height);
    }
    Scrollbar->setX(VisibleWidth);
    addChild(Text);
    addChild(Scrollbar);
    Scrollbar->addEventListener(UIEvent::SCROLLED, platform::fn(this, &ZuvoLog::onScrolled));
    Scrollbar->addEventListener(UIEvent::SCROLLING, platform::Listener([this](platform::Event&) { Pinned = true; }));
    Scrollbar->addEventListener(UIEvent::DONESCROLLING,
                                platform::Listener([this](platform::Event&) { Pinned = false; }));
    if (!Pinned) Text->setScrollV(Text->maxScrollV());
    textScrolled();
}

void ZuvoLog::addItem(const std::string& text, uint32_t color) {
    int begin = Text->length();
    Text->appendText(text + "\n");
    int end = Text->length();
    if (color != 0xFFFFFFFF) {
        vec::TextFormat f;
        f.color = color & 0xFFFFFF;
        Text->setTextFormat(f, begin, end);
    }
    ItemLengths.push_back(end - begin);
    // Trimming follows the colouring, because cutting the front shifts begin and end, and precedes
    // the scroll, so that maxScrollV counts the lines that remain.
    while (ItemLengths.size() > MaxItems) {
        Text->replaceText(0, ItemLengths.front(), "");
        ItemLengths.pop_front();
    }
    if (!Pinned) Text->setScrollV(Text->maxScrollV());
    textScrolled();
}

void ZuvoLog::clear() {
    Text->setText("");
    ItemLengths.clear();
    Text->setScrollV(1);
    textScrolled();
}

void ZuvoLog::textScrolled() {
    Syncing = true;
    Scrollbar->setRange(1, Text->maxScrollV());
    Scrollbar->setPos(Text->scrollV());
    Syncing = false;
}

void ZuvoLog::onScrolled(platform::Event&) {
    if (Syncing) return;
    Text->setScrollV(int(Scrollbar->getPos()));
    Syncing = true;
    Scrollbar->setRange(1, Text->maxScrollV());
    Syncing = false;
}

} // namespace zuvo
