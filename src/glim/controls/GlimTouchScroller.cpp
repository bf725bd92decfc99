// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/controls/GlimTouchScroller.h"

#include <algorithm>
#include <cmath>

#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "platform/gpu/Context.h"
#include "zuvo/Time.h"

namespace glim {

namespace {

// The share of the overshoot taken back this frame, halves rounded toward +infinity.
double pullBack(double pos, double view, double content, double bounce) {
    // Content shorter than the view counts as filling it, so its resting place is 0. With a view
    // of 400, content of 1200 and pos -820, the end lies at 380, 20 short; a bounce of 0.5 gives
    // back 10 this frame.
    double extent = std::max(content, view);
    double c = 0;
    if (pos > 0)
        c = -pos;
    else if (pos + extent < view)
        c = view - (pos + extent);
    return std::floor(c * bounce + 0.5);
}

} // namespace

GlimTouchScroller::GlimTouchScroller(int viewWidth, int viewHeight) : ViewWidth(viewWidth), ViewHeight(viewHeight) {
    BlockerTarget = std::make_shared<GlimTapTarget>(viewWidth, viewHeight);
    Content = std::make_shared<GlimObjectContainer>();
    EventTarget = std::make_shared<GlimTapTarget>(viewWidth, viewHeight);
    // GlimTapTarget's constructor turns stopClicks on; it is cleared here so that touches also
    // reach Content below.
    EventTarget->stopClicks = false;
    addChild(BlockerTarget);
    addChild(Content);
    addChild(EventTarget);
}

GlimTouchScroller::~GlimTouchScroller() {
    stopListening();
}

void GlimTouchScroller::scrollTo(double posX, double posY) {
    // Taking the larger of content and view keeps the upper bound from going below 0, as
    // std::clamp requires. Content of 1200 in a view of 400 allows 0 to 800. The content size must
    // be set before this call, or every position clamps to 0.
    posX = std::clamp(posX, 0.0, double(std::max(ContentWidth, ViewWidth) - ViewWidth));
    posY = std::clamp(posY, 0.0, double(std::max(ContentHeight, ViewHeight) - ViewHeight));
    if (ScrollHorizontal) {
        Content->setX(-posX);
        VelocityX = 0;
    }
    if (ScrollVertical) {
        Content->setY(-posY);
        VelocityY = 0;
    }
}

void GlimTouchScroller::addedToStage() {
    // Guards against registering the handlers twice; stopListening clears the flag, so the
    // scroller can be put on a stage again.
    if (Listening) return;
    Listening = true;
    EventTarget->addEventListener(TouchEvent::DOWN, platform::fn(this, &GlimTouchScroller::onDown));
    EventTarget->addEventListener(TouchEvent::DRAG, platform::fn(this, &GlimTouchScroller::onDrag));
    EventTarget->addEventListener(TouchEvent::UP, platform::fn(this, &GlimTouchScroller::onUp));
    // Without pointer capture a release outside the view never reaches us; leaving the view
    // ends the drag so the content coasts and settles instead of hanging past its edge.
    EventTarget->addEventListener(TouchEvent::OUT, platform::fn(this, &GlimTouchScroller::onUp));
    zuvo::Time::frameListen(platform::fn(this, &GlimTouchScroller::frameUpdate));
}

void GlimTouchScroller::removedFromStage(GlimStage*) {
    stopListening();
}

void GlimTouchScroller::stopListening() {
    // Reached both on leaving the stage and from the destructor; the flag makes the second call do
    // nothing. The removals must mirror the registrations in addedToStage.
    if (!Listening) return;
    Listening = false;
    EventTarget->removeEventListener(TouchEvent::DOWN, platform::fn(this, &GlimTouchScroller::onDown));
    EventTarget->removeEventListener(TouchEvent::DRAG, platform::fn(this, &GlimTouchScroller::onDrag));
    EventTarget->removeEventListener(TouchEvent::UP, platform::fn(this, &GlimTouchScroller::onUp));
    EventTarget->removeEventListener(TouchEvent::OUT, platform::fn(this, &GlimTouchScroller::onUp));
    // The frame clock may already be gone when a scroller is destroyed late.
    if (zuvo::Time::Singleton) zuvo::Time::stopFrameListen(platform::fn(this, &GlimTouchScroller::frameUpdate));
}

void GlimTouchScroller::onDown(platform::Event& e) {
    auto& t = static_cast<TouchEvent&>(e);
    Dragging = true;
    LastX = t.localX;
    LastY = t.localY;
    // The first frame of the drag then measures only movement since this press, not since an
    // earlier drag. Zeroing the velocity stops content that was still coasting.
    LastFrameX = Content->x();
    LastFrameY = Content->y();
    VelocityX = VelocityY = 0;
}

void GlimTouchScroller::onDrag(platform::Event& e) {
    if (!Dragging) return;
    auto& t = static_cast<TouchEvent&>(e);
    // Movement is taken from the previous event, not from the press: going from 100 to 112 adds
    // 12. Nothing is clamped here, so held content can pass its edge until frameUpdate pulls it
    // back after release.
    double dx = t.localX - LastX, dy = t.localY - LastY;
    LastX = t.localX;
    LastY = t.localY;
    if (ScrollVertical) Content->setY(Content->y() + dy);
    if (ScrollHorizontal) Content->setX(Content->x() + dx);
}

void GlimTouchScroller::onUp(platform::Event&) {
    // The velocity from the last dragged frame is kept, and frameUpdate coasts on it.
    Dragging = false;
}

void GlimTouchScroller::frameUpdate(zuvo::TimeEvent&) {
    if (ScrollHorizontal) {
        // While held, the velocity is the distance covered since the last frame. After release it
        // drives the content and decays: 10 units per frame, with Drag at 0.8, continues as steps
        // of 10, 8 and 6.4.
        if (Dragging) {
            VelocityX = Content->x() - LastFrameX;
            LastFrameX = Content->x();
        } else {
            Content->setX(Content->x() + VelocityX);
            VelocityX *= Drag;
            // Measured after the coasting step, so the correction applies to the position just
            // reached. The velocity itself is not reversed at an edge; it only decays.
            double c = pullBack(Content->x(), ViewWidth, ContentWidth, EdgeBounce);
            if (c != 0) Content->setX(Content->x() + c);
        }
    }
    if (ScrollVertical) {
        if (Dragging) {
            VelocityY = Content->y() - LastFrameY;
            LastFrameY = Content->y();
        } else {
            Content->setY(Content->y() + VelocityY);
            VelocityY *= Drag;
            double c = pullBack(Content->y(), ViewHeight, ContentHeight, EdgeBounce);
            if (c != 0) Content->setY(Content->y() + c);
        }
    }
}

void GlimTouchScroller::render(const Matrix3D& modelView, double orientation) {
    if (!Mask || !_stage || !_stage->Context) {
        renderChildren(modelView, orientation);
        return;
    }
    // The view's corners, clip space -> back-buffer pixels (y down).
    double vw = _stage->ViewPort.width, vh = _stage->ViewPort.height;
    double x0, y0, x1, y1;
    // Two opposite corners describe the clip box only while the view is not rotated.
    modelView.transform(0, 0, x0, y0);
    modelView.transform(ViewWidth, ViewHeight, x1, y1);
    // Clip space runs from -1 to 1 with y up: for a viewport 600 high, y of 1 maps to row 0 and -1
    // to row 600.
    double px0 = (x0 + 1) / 2 * vw, py0 = (1 - y0) / 2 * vh;
    double px1 = (x1 + 1) / 2 * vw, py1 = (1 - y1) / 2 * vh;
    // A mirrored view swaps its corners; sorting them keeps the rectangle's width and height from
    // going negative.
    int left = int(std::lround(std::min(px0, px1))), right = int(std::lround(std::max(px0, px1)));
    int top = int(std::lround(std::min(py0, py1))), bottom = int(std::lround(std::max(py0, py1)));
    auto& ctx = *_stage->Context;
    ctx.setScissorRectangle(platform::gpu::Rect{left, top, right - left, bottom - top});
    // A child can throw while drawing, as GlimImage does for a disposed page. The scissor is
    // cleared before the exception passes on, or later drawing would stay clipped to this view.
    try {
        renderChildren(modelView, orientation);
    } catch (...) {
        ctx.setScissorRectangle(std::nullopt);
        throw;
    }
    ctx.setScissorRectangle(std::nullopt);
}

} // namespace glim
