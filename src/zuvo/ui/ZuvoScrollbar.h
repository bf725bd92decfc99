// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scroll bar: arrow buttons at its ends, a thumb to drag and the bar itself for page
// steps. Pointer input reaches it through its owner, in the bar's own coordinates; while
// it has captured the pointer, every move and release should come to it.
#include <memory>

#include "platform/EventDispatcher.h"
#include "platform/vector/Group.h"
#include "zuvo/Dict.h"
#include "zuvo/ui/ZuvoButton.h"
#include "zuvo/ui/ZuvoRepeatTimer.h"
#include "zuvo/ui/ZuvoWidget.h"

namespace zuvo {

class ZuvoScrollbar : public platform::vector::Group, public platform::EventDispatcher, public ZuvoWidget {
public:
    static constexpr int VERTICAL = 0, HORIZONTAL = 1;
    static inline double DragMargin = 80, RepeatDelay = 500, RepeatRate = 100;

    ZuvoScrollbar(double length, int type, const Value& style = "scrollbar");
    void setRange(double min, double max);
    void setPos(double pos);
    double getPos() const { return Pos; }
    void setLength(double length);
    void redraw() override;

    // Pointer input in the bar's coordinates.
    bool hitTest(double x, double y) const;
    void pointerDown(double x, double y);
    void pointerMove(double x, double y, bool buttonDown);
    void pointerUp(double x, double y);
    // The pointer moving over the bar without a press: the part under it shows its hover look.
    void hover(double x, double y);
    // Being taken off the screen while dragging acts as a release.
    void removedFromScreen();
    bool captured() const { return Dragging || PageTimer.running() || PressedArrow; }

    int Type;
    double Length, Width = 16;
    double ArrowIncrement = 1, PageIncrement = 10;
    double Min = 0, Max = 99, Pos = 0;
    double ThumbLength = 0, PixelStart = 0, PixelRange = 0;
    std::shared_ptr<ZuvoButton> LessArrow, MoreArrow, Thumb;
    Dict::Ptr Style;

private:
    double along(double x, double y) const { return Type == VERTICAL ? y : x; }
    double across(double x, double y) const { return Type == VERTICAL ? x : y; }
    void placeThumb();
    void pageStep();
    void arrowStep();
    bool inside(const std::shared_ptr<ZuvoButton>& b, double x, double y) const;
    void over(double x, double y);
    bool Dragging = false;
    double DragStart = 0, DragStartPos = 0, LastAlong = 0;
    std::shared_ptr<ZuvoButton> PressedArrow;
    ZuvoRepeatTimer PageTimer;
    bool OverBar = true;
};

} // namespace zuvo
