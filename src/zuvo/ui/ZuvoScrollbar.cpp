// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoScrollbar.h"

#include <algorithm>
#include <cmath>

#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/UIEvent.h"

namespace zuvo {

namespace vec = platform::vector;
using SM = StyleManager;

// Turns presses and drags along a strip into a position between Min and Max. redraw builds the
// arrows and thumb that the style names and measures the free track as PixelStart and PixelRange;
// placeThumb uses these to turn Pos into pixels, and pointerMove uses PixelRange to turn pixels
// back into Pos. Arrow, page and drag steps go through setPos, which clamps, moves the thumb and
// sends SCROLLED. A press belongs to one arrow, the thumb or the bar until pointerUp.
ZuvoScrollbar::ZuvoScrollbar(double length, int type, const Value& style)
    : Type(type == HORIZONTAL ? HORIZONTAL : VERTICAL), Length(length), Style(SM::getStylesheet(style)),
      PageTimer([this] { pageStep(); }) {
    setName("ZuvoScrollbar");
    redraw();
}

void ZuvoScrollbar::setLength(double length) {
    Length = length;
    redraw();
}

void ZuvoScrollbar::redraw() {
    removeChildren();
    graphics().clear();
    LessArrow = MoreArrow = Thumb = nullptr;
    PressedArrow = nullptr;
    Width = SM::number(Style, "width", 16);
    bool v = Type == VERTICAL;
    double bw = v ? Width : Length, bh = v ? Length : Width;
    double alpha = SM::number(Style, "bgalpha", 0);
    if (alpha > 0) {
        graphics().beginFill(uint32_t(SM::number(Style, "bgcolor", 0xA0A0FF)), alpha);
        graphics().drawRect(0, 0, bw, bh);
        graphics().endFill();
    }
    PixelStart = 0;
    PixelRange = Length;
    // A part exists only if the bar's own style holds a dictionary under its name; without one the
    // track takes up its space.
    auto section = [&](const char* name) -> Dict::Ptr {
        Value s = Style ? Style->getOwn(name) : Value();
        return s.isDict() ? s.asDict() : nullptr;
    };
    const char* sizeKey = v ? "height" : "width";
    if (auto s = section(v ? "uparrow" : "leftarrow")) {
        double len = SM::number(s, sizeKey, 16);
        LessArrow = std::make_shared<ZuvoButton>(v ? Width : len, v ? len : Width, "", nullptr, Value(s));
        LessArrow->setName("lessarrow");
        LessArrow->SendRepeatEvents = true;
        PixelStart += len;
        PixelRange -= len;
        addChild(LessArrow);
    }
    if (auto s = section(v ? "downarrow" : "rightarrow")) {
        double len = SM::number(s, sizeKey, 16);
        MoreArrow = std::make_shared<ZuvoButton>(v ? Width : len, v ? len : Width, "", nullptr, Value(s));
        MoreArrow->setName("morearrow");
        MoreArrow->SendRepeatEvents = true;
        if (v)
            MoreArrow->setY(Length - len);
        else
            MoreArrow->setX(Length - len);
        PixelRange -= len;
        addChild(MoreArrow);
    }
    for (auto& arrow : {LessArrow, MoreArrow})
        if (arrow)
            arrow->addEventListener(UIEvent::CLICK_REPEAT,
                                    platform::Listener([this](platform::Event&) { arrowStep(); }));
    if (auto s = section(v ? "vthumb" : "hthumb")) {
        ThumbLength = SM::number(s, sizeKey, 16);
        double thick = SM::number(s, v ? "width" : "height", Width);
        // The thumb's own section inherits the bar's width: only a key of its own counts.
        if (!s->hasOwn(v ? "width" : "height")) thick = Width;
        Thumb = std::make_shared<ZuvoButton>(v ? thick : ThumbLength, v ? ThumbLength : thick, "", nullptr, Value(s));
        Thumb->setName("thumb");
        PixelRange -= ThumbLength;
        addChild(Thumb);
    } else {
        ThumbLength = 0;
    }
    // A bar of length 200 with two arrows and a thumb of 16 each has PixelStart 16 and PixelRange
    // 152. When the parts are longer than the bar, the range stops at 0.
    PixelRange = std::max(0.0, PixelRange);
    placeThumb();
}

void ZuvoScrollbar::setRange(double min, double max) {
    // A reversed range is dropped because std::clamp in setPos needs Min <= Max. Pos is left alone
    // here and no event is sent.
    if (min > max) return;
    Min = min;
    Max = max;
    placeThumb();
}

// Sends SCROLLED even when the position is unchanged, so a listener that calls setPos itself needs
// a guard such as Syncing in ZuvoLog.
void ZuvoScrollbar::setPos(double pos) {
    Pos = std::clamp(pos, Min, Max);
    placeThumb();
    UIEvent e(UIEvent::SCROLLED, this);
    dispatchEvent(e);
}

void ZuvoScrollbar::placeThumb() {
    if (!Thumb) return;
    // With the range 0 to 99, PixelRange 152 and Pos 50 this is 76.77, floored to 76. An empty
    // range puts the thumb at the start instead of dividing by zero.
    double px = Max > Min ? std::floor(std::clamp((Pos - Min) / (Max - Min) * PixelRange, 0.0, PixelRange)) : 0;
    if (Type == VERTICAL)
        Thumb->setY(PixelStart + px);
    else
        Thumb->setX(PixelStart + px);
}

bool ZuvoScrollbar::inside(const std::shared_ptr<ZuvoButton>& b, double x, double y) const {
    return b && b->hitTest(x - b->x(), y - b->y());
}

bool ZuvoScrollbar::hitTest(double x, double y) const {
    return Type == VERTICAL ? x >= 0 && y >= 0 && x < Width && y < Length : x >= 0 && y >= 0 && x < Length && y < Width;
}

void ZuvoScrollbar::arrowStep() {
    if (PressedArrow == LessArrow)
        setPos(Pos - ArrowIncrement);
    else if (PressedArrow == MoreArrow)
        setPos(Pos + ArrowIncrement);
}

// Steps toward the pointer's last place and does nothing while the thumb lies under it, though the
// timer goes on ticking.
void ZuvoScrollbar::pageStep() {
    if (!Thumb) return;
    double start = along(Thumb->x(), Thumb->y());
    if (LastAlong >= start + ThumbLength)
        setPos(Pos + PageIncrement);
    else if (LastAlong < start)
        setPos(Pos - PageIncrement);
}

void ZuvoScrollbar::pointerDown(double x, double y) {
    for (auto& arrow : {LessArrow, MoreArrow})
        if (inside(arrow, x, y)) {
            PressedArrow = arrow;
            arrow->pointerDown();
            arrowStep();
            return;
        }
    if (inside(Thumb, x, y)) {
        Dragging = true;
        Thumb->pointerDown();
        DragStart = along(x, y);
        DragStartPos = Pos;
        UIEvent e(UIEvent::SCROLLING, this);
        dispatchEvent(e);
        return;
    }
    if (!hitTest(x, y)) return;
    LastAlong = along(x, y);
    OverBar = true;
    pageStep();
    PageTimer.start(RepeatDelay, RepeatRate);
}

void ZuvoScrollbar::over(double x, double y) {
    bool in = hitTest(x, y);
    if (in == OverBar) return;
    OverBar = in;
    if (in)
        PageTimer.resume();
    else
        PageTimer.pause();
}

void ZuvoScrollbar::pointerMove(double x, double y, bool buttonDown) {
    if (PressedArrow) {
        bool in = inside(PressedArrow, x, y);
        if (in)
            PressedArrow->pointerOver();
        else
            PressedArrow->pointerOut();
        return;
    }
    if (Dragging) {
        // A move without the button means the release was not noticed, so the drag ends here.
        if (!buttonDown) {
            pointerUp(x, y);
            return;
        }
        double side = across(x, y);
        if (side < -DragMargin || side > DragMargin + Width) {
            // Far off the bar the drag is undone until the pointer comes back.
            Pos = DragStartPos;
            placeThumb();
            return;
        }
        // Worked out from the start of the drag, not from the last move, so clamping at an end
        // adds no drift. With the range 0 to 99 and PixelRange 152, 38 pixels add 24.75.
        if (PixelRange > 0) setPos(DragStartPos + (along(x, y) - DragStart) * (Max - Min) / PixelRange);
        return;
    }
    if (PageTimer.running()) {
        LastAlong = along(x, y);
        over(x, y);
    }
}

void ZuvoScrollbar::hover(double x, double y) {
    // Each button's own state tells whether the pointer was over it before, so pointerOver and
    // pointerOut are called only on a change.
    for (auto& part : {LessArrow, MoreArrow, Thumb}) {
        if (!part) continue;
        bool in = inside(part, x, y);
        if (in && part->state() == ZuvoButton::State::Up)
            part->pointerOver();
        else if (!in && part->state() != ZuvoButton::State::Up)
            part->pointerOut();
    }
}

void ZuvoScrollbar::pointerUp(double x, double y) {
    if (PressedArrow) {
        PressedArrow->pointerUp();
        PressedArrow = nullptr;
        return;
    }
    if (Dragging) {
        // Cleared before the event so that listeners asking captured() no longer find a drag.
        Dragging = false;
        if (Thumb) Thumb->pointerUp();
        UIEvent e(UIEvent::DONESCROLLING, this);
        dispatchEvent(e);
        return;
    }
    // Also true while the timer is paused, so a release off the bar ends it.
    if (PageTimer.running()) PageTimer.reset();
}

void ZuvoScrollbar::removedFromScreen() {
    // pointerUp does not use the coordinates. DONESCROLLING has to go out here too, or a ZuvoLog
    // would stay pinned.
    if (Dragging || PressedArrow || PageTimer.running()) pointerUp(0, 0);
}

} // namespace zuvo
