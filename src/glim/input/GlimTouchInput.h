// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Delivery of the recorded pointer input through the display tree. The stage records platform
// pointer events into its touch slot; once per frame, ahead of the app's frame update, the
// slot's pending event, click and hover changes go to every object under the point, deepest
// and topmost first, until an object with stopClicks.
//
// Feeding input from outside the platform's own window events (the automation mode, tests):
//   GlimTouchInput::press(*stage, x, y);    // stage coordinates: the app's logical units
//   GlimTouchInput::move(*stage, x, y);
//   GlimTouchInput::release(*stage, x, y);
// These go through the window's loop as the pointer family the stage listens to, so they are
// recorded exactly like real input and delivered at the next frame.
namespace glim {

class GlimObjectContainer;
class GlimStage;
class TouchInfo;

class GlimTouchInput {
public:
    GlimTouchInput() = delete;

    static void press(GlimStage& stage, double x, double y);
    static void move(GlimStage& stage, double x, double y);
    static void release(GlimStage& stage, double x, double y);
    // Window pixels of a point in stage coordinates.
    static void stageToWindow(GlimStage& stage, double x, double y, double& wx, double& wy);

    // Engine-internal. The walk of a container at a point in its coordinates: hit tests the
    // children top to bottom and delivers to each one hit; true when any child was hit.
    static bool walk(GlimObjectContainer& container, TouchInfo& info, double x, double y);
    // The stage's per-frame step: walks every active slot, then sends "GTEOut" to the objects
    // hit in the previous frame and not in this one. A slot walks one press or release per
    // frame: a quick tap recorded between two frames gives "GTEDown" in the first frame and
    // "GTEUp" (and "GTEClick") in the next, as if the finger had rested for one frame. Of several
    // taps between two frames only the latest is walked.
    static void processFrame(GlimStage& stage);
};

} // namespace glim
