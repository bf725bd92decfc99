// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clipped view whose content the user drags, with momentum after release (per frame, decaying
// by Drag) and a soft pull back (EdgeBounce) when the content was dragged past its edges.
//
//   auto scroller = std::make_shared<GlimTouchScroller>(300, 400);
//   scroller->Content->addChild(list);
//   scroller->ContentHeight = 1200;
//   scroller->ScrollHorizontal = false;
// Children, bottom to top: BlockerTarget (swallows touches in the view), Content, EventTarget
// (sees every touch in the view first, without stopping it).
#include <memory>

#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimObjectContainer.h"
#include "zuvo/TimeEvent.h"

namespace glim {

class GlimTouchScroller : public GlimObjectContainer {
public:
    GlimTouchScroller(int viewWidth, int viewHeight);
    ~GlimTouchScroller() override;

    int ViewWidth, ViewHeight;
    bool Mask = true;
    std::shared_ptr<GlimTapTarget> BlockerTarget;
    std::shared_ptr<GlimObjectContainer> Content;
    std::shared_ptr<GlimTapTarget> EventTarget;
    int ContentWidth = 0, ContentHeight = 0;
    bool ScrollVertical = true, ScrollHorizontal = true;
    bool Dragging = false;
    double LastX = 0, LastY = 0;
    double LastFrameX = 0, LastFrameY = 0;
    double VelocityX = 0, VelocityY = 0;
    double Drag = 0.8;
    double EdgeBounce = 0.5;

    // Clamped to the content; stops the motion on the axes that scroll.
    void scrollTo(double posX, double posY);

    void addedToStage() override;
    void removedFromStage(GlimStage* stage) override;
    void render(const Matrix3D& modelView, double orientation) override;

    // The per-frame step (the frame clock calls it while the scroller is on a stage).
    void frameUpdate(zuvo::TimeEvent& event);

private:
    void onDown(platform::Event&);
    void onDrag(platform::Event&);
    void onUp(platform::Event&);
    void stopListening();
    bool Listening = false;
};

} // namespace glim
