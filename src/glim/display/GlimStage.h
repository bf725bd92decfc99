// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The root of the display tree. It takes the GPU context of one of the window's GPU surfaces,
// maps the tree's coordinates to the viewport, draws the whole tree when the app asks, rebuilds
// every GPU resource after the context is lost, and records pointer input into touch slots.
//
// Typical use (the shell):
//   auto stage = GlimStage::create(window, [](auto context) { /* ready: build the screens */ });
//   stage->setScaleX(density); stage->setScaleY(density);   // children work in logical units
//   ... every frame: stage->draw();
//   platform::Bitmap shot = stage->screenCapture();        // what the next frame shows
// Headless runs work the same: make the window headless and step the loop's frames.
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "glim/events/TouchEvent.h"
#include "glim/events/TouchInfo.h"
#include "platform/EventDispatcher.h"
#include "platform/vector/Bitmap.h"

namespace platform {
class Window;
class PointerEvent;
namespace gpu {
class Context;
}
} // namespace platform

namespace glim {

class GlimTexturePage;

class GlimStage : public GlimObjectContainer {
public:
    using ReadyFn = std::function<void(std::shared_ptr<platform::gpu::Context>)>;

    // Something other than a texture page that holds GPU resources of a stage (particle sets):
    // released with rebind and made again after a context loss.
    class StageResource {
    public:
        virtual ~StageResource() = default;
        virtual void disposeStage(int stageID, bool rebind) = 0;
        virtual void bindStage(GlimStage& stage) = 0;
    };

    // onReady gets the context once it exists, or none when the platform refuses one.
    static std::shared_ptr<GlimStage> create(platform::Window& window, ReadyFn onReady,
                                             std::optional<Rectangle> viewPort = std::nullopt, int antiAlias = 0,
                                             bool depthAndStencil = false, unsigned stageID = 0);
    ~GlimStage() override;

    static inline std::array<GlimStage*, 4> Stages{};

    platform::Window* MainStage = nullptr;
    unsigned StageID = 0;
    std::shared_ptr<platform::gpu::Context> Context;
    std::uint32_t ClickTimer = 2000;
    double ClickDistanceSqr = 1600;
    double BackgroundRed = 0, BackgroundGreen = 0, BackgroundBlue = 0, BackgroundAlpha = 1;
    Matrix3D ModelView;
    Rectangle ViewPort;
    int AntiAlias = 0;
    bool DepthAndStencil = false;
    std::map<GlimTexturePage*, std::weak_ptr<GlimTexturePage>> AllTextures;
    std::map<StageResource*, std::weak_ptr<StageResource>> AllParticles;
    bool ErrorChecking = false;
    bool AutoResize = false;

    // Clear, draw the tree, present. Only after onReady received a context. A frame whose
    // picture would be the one the window already shows is not drawn or presented: the tree
    // is walked into a record of the GPU calls it would make, and that is compared with the
    // record of the last presented frame (any changed property, child, texture, tween step,
    // particle clock, line point shows there). A new back buffer, a resize, the window being
    // exposed and a context loss make the next frame draw.
    void draw();
    // Draw and present every frame, as before (for comparisons).
    bool AlwaysDraw = false;
    // Releases the pages marked ReleaseWhenUnused that nothing has shown for a while (draw
    // calls it once a frame).
    void releaseUnusedPages();
    // Frames asked for by draw(), and those of them drawn and presented.
    std::uint64_t FramesRun = 0, FramesPresented = 0;
    // The next frame is drawn whatever it shows.
    void invalidate();
    // Draws the tree into the back buffer and copies it out (viewport size, opaque); nothing is
    // presented.
    platform::Bitmap screenCapture();
    void setBackgroundColor(std::uint32_t rgb);
    void setViewport(std::optional<Rectangle> rect = std::nullopt);
    void setAutoResize(bool on);
    void resetModelView();
    int setMaxTouches(int count);
    void setErrorChecking(bool on);
    // Disposes the context; the platform makes a new one and the loss path rebuilds everything.
    void loseContext();

    bool touchTest(TouchInfo& info, double localX, double localY) override;
    std::optional<Rectangle> getLocalBounds() override;

    // Engine-internal: touch bookkeeping (the per-frame walk uses them).
    TouchEvent MouseDown{TouchEvent::DOWN, true}, MouseMove{TouchEvent::MOVE}, MouseDrag{TouchEvent::DRAG, true},
        MouseOver{TouchEvent::OVER}, MouseOut{TouchEvent::OUT}, MouseUp{TouchEvent::UP}, MouseClick{TouchEvent::CLICK};
    std::vector<TouchInfo> Touches;
    // Input the slot's own pending event cannot hold waits here, one walk each, in the order it
    // was recorded: the release of a quick tap between two frames (and a move after its press),
    // so that the press reaches what lay under it first. A new press drops every press not
    // walked yet and what came after it, so a frame's input walks as its latest press, drag and
    // release at most, after the release of a press already walked.
    struct HeldTouch {
        TouchEvent* Event = nullptr;
        double X = 0, Y = 0;           // stage coordinates
        double PixelX = 0, PixelY = 0; // viewport pixels: where the walk looks
        bool Click = false;
        double ClickX = 0, ClickY = 0;
        bool Deactivate = false;
    };
    std::vector<std::deque<HeldTouch>> HeldTouches; // one queue per slot of Touches
    std::shared_ptr<GlimObjectContainer> StageEventContainer;
    std::vector<std::weak_ptr<GlimObject>> LastHovered, CurrentlyHovered;
    // Which pointer family the stage records: touch points, or the mouse.
    bool UsesTouch = false;
    // A press is recorded and its release not yet (a press that leaves the window lets go
    // at the edge).
    bool PointerHeld = false;
    // The number of touch points the device reports (tests may set it before setMaxTouches).
    static inline int DeviceTouchPoints = -1;
    // The statics above as they start.
    static void reset() { DeviceTouchPoints = -1; }

    // describe() as text, a line per object, depth first: indentation, ID, class, bounds on
    // the stage, "hidden". For the console's display dump.
    std::string describeTree();

private:
    GlimStage() = default;
    void construct(platform::Window& window, ReadyFn onReady, std::optional<Rectangle> viewPort, int antiAlias,
                   bool depthAndStencil, unsigned stageID);
    void onContextCreated(platform::Event&);
    void onContextError(platform::Event&);
    void onEnterFrame(platform::Event&);
    void onResize(platform::Event&);
    void onWindowChanged(platform::Event&);
    // One pointer event into slot 0: where it lies decides whether it counts; then one
    // function per kind of event rewrites the steps not walked yet.
    void onPointer(platform::Event&);
    void pointerLeft(TouchInfo& slot, std::deque<HeldTouch>& held);
    std::vector<HeldTouch> unwalkedSteps(const TouchInfo& slot, const std::deque<HeldTouch>& held,
                                         const HeldTouch& here);
    std::vector<HeldTouch>::iterator unwalkedPress(std::vector<HeldTouch>& steps);
    void pointerPressed(TouchInfo& slot, std::vector<HeldTouch>& steps, const HeldTouch& here);
    void pointerReleased(TouchInfo& slot, std::vector<HeldTouch>& steps, const HeldTouch& here);
    void pointerMoved(TouchInfo& slot, std::vector<HeldTouch>& steps, const HeldTouch& here, bool buttonDown);
    void takeSteps(TouchInfo& slot, std::deque<HeldTouch>& held, const std::vector<HeldTouch>& steps);
    void configureContext();
    void renderTree();

    ReadyFn OnReady;
    bool ContextSeen = false;
    platform::Listener ResizeListener;
};

} // namespace glim
