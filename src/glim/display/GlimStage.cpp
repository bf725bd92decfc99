// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/display/GlimStage.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "glim/display/GlimProgram.h"
#include "glim/input/GlimTouchInput.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/PointerEvent.h"
#include "platform/ResizeEvent.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Surface.h"

namespace glim {

using platform::gpu::Surface;

// The object gets its shared_ptr before construct runs, so weak references to it already work
// there. Stages and StageEventContainer refer to the stage without owning it, so the caller has to
// keep the result.
std::shared_ptr<GlimStage> GlimStage::create(platform::Window& window, ReadyFn onReady,
                                             std::optional<Rectangle> viewPort, int antiAlias, bool depthAndStencil,
                                             unsigned stageID) {
    std::shared_ptr<GlimStage> stage(new GlimStage());
    stage->construct(window, std::move(onReady), viewPort, antiAlias, depthAndStencil, stageID);
    return stage;
}

void GlimStage::construct(platform::Window& window, ReadyFn onReady, std::optional<Rectangle> viewPort, int antiAlias,
                          bool depthAndStencil, unsigned stageID) {
    // A surface that already has a context: hand it over and set up nothing else.
    Surface& surface = Surface::get(int(stageID));
    // On this path MainStage stays null: the returned stage is attached to nothing, and the
    // destructor has nothing to undo.
    if (auto existing = surface.context(); existing && !existing->disposed()) {
        if (onReady) onReady(existing);
        return;
    }
    GlimProgram::init();
    MainStage = &window;
    StageID = stageID;
    AntiAlias = antiAlias;
    DepthAndStencil = depthAndStencil;
    OnReady = std::move(onReady);
    _stage = this;
    // A raw pointer that the destructor clears. The array has four entries, so stageID must be 0
    // to 3.
    Stages[stageID] = this;
    ViewPort = viewPort ? *viewPort : Rectangle{0, 0, double(window.width()), double(window.height())};
    surface.x = int(ViewPort.x);
    surface.y = int(ViewPort.y);
    ColorMultVector = {1, 1, 1, 1};
    ColorAddVector = {0, 0, 0, 0};
    resetModelView();
    // The stage is listed without owning itself and without getting a parent.
    StageEventContainer = std::make_shared<GlimObjectContainer>();
    StageEventContainer->setStage(this);
    // An aliasing pointer with an empty owner counts no reference; an owning one would form a
    // cycle from stage to container to stage, and the destructor would not run. As a child of this
    // container the stage gets touch events itself, and its scale is undone like any other
    // child's.
    StageEventContainer->Children.push_back(std::shared_ptr<GlimObject>(std::shared_ptr<void>(), this));
    surface.addEventListener(Surface::CONTEXT_CREATE, platform::fn(this, &GlimStage::onContextCreated));
    surface.addEventListener(platform::ErrorEvent::ERROR, platform::fn(this, &GlimStage::onContextError));
    // Input is processed before the app's own frame handler (priority 0).
    platform::Loop& loop = window.loop();
    loop.addEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &GlimStage::onEnterFrame), false, 1000);
    // What the window showed is gone after these: the next frame is drawn.
    loop.addEventListener(platform::ResizeEvent::RESIZE, platform::fn(this, &GlimStage::onWindowChanged));
    loop.addEventListener(platform::Loop::EXPOSED, platform::fn(this, &GlimStage::onWindowChanged));
    // One pointer family only.
    if (DeviceTouchPoints < 0) DeviceTouchPoints = platform::Window::touchDeviceCount();
    UsesTouch = DeviceTouchPoints > 0;
    for (const char* type : {platform::PointerEvent::POINTER_DOWN, platform::PointerEvent::POINTER_MOVE,
                             platform::PointerEvent::POINTER_UP})
        loop.addEventListener(type, platform::fn(this, &GlimStage::onPointer));
    // Has to follow the query of DeviceTouchPoints, which sets the minimum number of slots.
    setMaxTouches(1);
    // Comes last, so that the listeners and the viewport are in place whenever the context or an
    // error is reported.
    surface.requestContext(window.sdlWindow());
}

GlimStage::~GlimStage() {
    if (!MainStage) return;
    // A newer stage may have taken over the same ID; its entry must survive the end of this one.
    if (Stages[StageID] == this) Stages[StageID] = nullptr;
    Surface& surface = Surface::get(int(StageID));
    // The removals mirror the additions in construct pair by pair. A listener added there and not
    // removed here would be called on a destroyed stage.
    surface.removeEventListener(Surface::CONTEXT_CREATE, platform::fn(this, &GlimStage::onContextCreated));
    surface.removeEventListener(platform::ErrorEvent::ERROR, platform::fn(this, &GlimStage::onContextError));
    platform::Loop& loop = MainStage->loop();
    loop.removeEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &GlimStage::onEnterFrame));
    loop.removeEventListener(platform::ResizeEvent::RESIZE, platform::fn(this, &GlimStage::onWindowChanged));
    loop.removeEventListener(platform::Loop::EXPOSED, platform::fn(this, &GlimStage::onWindowChanged));
    for (const char* type : {platform::PointerEvent::POINTER_DOWN, platform::PointerEvent::POINTER_MOVE,
                             platform::PointerEvent::POINTER_UP})
        loop.removeEventListener(type, platform::fn(this, &GlimStage::onPointer));
    setAutoResize(false);
    // The container is shared and could outlive the stage, so its unowned pointer to the stage is
    // taken out.
    if (StageEventContainer) StageEventContainer->Children.clear();
}

// Used for the first context and for each replacement, since a new context has none of the
// settings made on the old one. Fractions of the viewport size are cut: a width of 800.7 gives
// 800.
void GlimStage::configureContext() {
    Context->enableErrorChecking(ErrorChecking);
    Context->configureBackBuffer(int(ViewPort.width), int(ViewPort.height), AntiAlias, DepthAndStencil);
    Context->setCulling(platform::gpu::Face::Back);
}

void GlimStage::onContextCreated(platform::Event&) {
    auto fresh = Surface::get(int(StageID)).context();
    if (!fresh) return;
    if (!ContextSeen) {
        ContextSeen = true;
        Context = fresh;
        configureContext();
        // Objects added before the context existed could not bind: give them their resources.
        if (!Children.empty()) setStage(this, true);
        // Called after the back buffer is configured and the waiting children are bound, so the
        // app can draw from here on. A context made after a loss does not call it again.
        if (OnReady) OnReady(Context);
        return;
    }
    // Every later creation means the context was lost: rebuild everything on the new one.
    Context = fresh;
    configureContext();
    GlimProgram::dispose(*this);
    // Live pages are locked into a list of their own first. This keeps them alive during the
    // rebuild and avoids walking AllTextures while dispose and bind run; expired entries are
    // skipped. The resource sets below are handled the same way.
    std::vector<std::shared_ptr<GlimTexturePage>> pages;
    for (auto& [raw, weak] : AllTextures)
        if (auto p = weak.lock()) pages.push_back(p);
    for (auto& p : pages) {
        p->dispose(int(StageID), true);
        p->bind(*this);
    }
    std::vector<std::shared_ptr<StageResource>> sets;
    for (auto& [raw, weak] : AllParticles)
        if (auto s = weak.lock()) sets.push_back(s);
    for (auto& s : sets) {
        s->disposeStage(int(StageID), true);
        s->bindStage(*this);
    }
    // The tree follows last, when the pages and sets it may refer to have been bound to the new
    // context.
    setStage(this, true);
}

void GlimStage::onContextError(platform::Event&) {
    // After the first context errors are not passed on, so a null context tells the app that none
    // has arrived yet.
    if (ContextSeen) return;
    if (OnReady) OnReady(nullptr);
}

// Maps viewport pixels, y down, to clip space, y up. The translation applies first: in an 800 by
// 600 viewport (0, 0) becomes (-400, -300) and then (-1, 1), while (800, 600) ends at (1, -1). It
// depends on the viewport size alone and must be redone when that changes.
void GlimStage::resetModelView() {
    double w = ViewPort.width, h = ViewPort.height;
    ModelView = Matrix3D::scale(2 / w, -2 / h, 1) * Matrix3D::translation(-w / 2, -h / 2, 0);
}

void GlimStage::renderTree() {
    Context->clear(BackgroundRed, BackgroundGreen, BackgroundBlue, BackgroundAlpha);
    // The stage's own transform is applied to a point before ModelView. With a scale of 2 and a
    // viewport 800 wide, x = 400 becomes pixel 800 and then clip position 1.
    render(ModelView * getLocalTransform(), 1);
}

void GlimStage::releaseUnusedPages() {
    std::vector<std::shared_ptr<GlimTexturePage>> idle;
    for (auto& [raw, weak] : AllTextures) {
        auto page = weak.lock();
        if (!page || !page->ReleaseWhenUnused) continue;
        auto& binding = page->Bindings[StageID];
        if (!binding) continue;
        // Held by the page alone: no image shows it, and no load is on its way.
        if (binding.use_count() > 1) {
            binding->UnusedFrames = 0;
        } else if (++binding->UnusedFrames >= GlimTexturePage::RELEASE_UNUSED_AFTER) {
            idle.push_back(page);
        }
    }
    for (auto& page : idle) page->dispose(int(StageID), false);
}

void GlimStage::draw() {
    if (!Context || Context->disposed()) return;
    ++FramesRun;
    releaseUnusedPages();
    if (AlwaysDraw) {
        renderTree();
        Context->present();
        ++FramesPresented;
        return;
    }
    Context->beginFrame();
    try {
        renderTree();
    } catch (...) {
        Context->dropFrame();
        throw;
    }
    if (!Context->endFrame()) {
        Context->dropFrame();
        return;
    }
    Context->drawFrame();
    Context->present();
    ++FramesPresented;
}

void GlimStage::invalidate() {
    if (Context && !Context->disposed()) Context->invalidate();
}

void GlimStage::onWindowChanged(platform::Event&) {
    invalidate();
}

platform::Bitmap GlimStage::screenCapture() {
    // A bitmap needs at least one pixel each way, even for an empty viewport. Without a live
    // context the result is this bitmap in opaque black.
    int w = std::max(1, int(ViewPort.width)), h = std::max(1, int(ViewPort.height));
    platform::Bitmap shot(w, h, false, 0xFF000000);
    if (!Context || Context->disposed()) return shot;
    renderTree();
    Context->readPixelsInto(shot.data(), shot.stride());
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = shot.row(y);
        // Alpha read from the back buffer can be below 255 where translucent content was drawn;
        // setting the top byte makes the picture opaque and leaves the colours as they are.
        for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    return shot;
}

// Takes 0xRRGGBB and ignores the top byte: 0xFF8000 gives red 1, green 128 / 255, about 0.502, and
// blue 0.
void GlimStage::setBackgroundColor(std::uint32_t rgb) {
    BackgroundRed = ((rgb >> 16) & 0xFF) / 255.0;
    BackgroundGreen = ((rgb >> 8) & 0xFF) / 255.0;
    BackgroundBlue = (rgb & 0xFF) / 255.0;
    BackgroundAlpha = 1;
}

void GlimStage::setViewport(std::optional<Rectangle> rect) {
    // Without a rectangle the viewport is the whole window at its present size.
    ViewPort = rect ? *rect : Rectangle{0, 0, double(MainStage->width()), double(MainStage->height())};
    resetModelView();
    // Without a live context the size is just stored; configureContext applies it when a context
    // arrives.
    if (Context && !Context->disposed())
        Context->configureBackBuffer(int(ViewPort.width), int(ViewPort.height), AntiAlias, DepthAndStencil);
}

void GlimStage::onResize(platform::Event&) {
    setViewport();
}

void GlimStage::setAutoResize(bool on) {
    // Returning when nothing changes keeps one listener at most, so a single removal is enough.
    if (!MainStage || on == AutoResize) return;
    AutoResize = on;
    auto listener = platform::fn(this, &GlimStage::onResize);
    if (on)
        MainStage->loop().addEventListener(platform::ResizeEvent::RESIZE, listener);
    else
        MainStage->loop().removeEventListener(platform::ResizeEvent::RESIZE, listener);
}

// Makes at least as many slots as asked for and as the device reports, and one in any case: a
// count of 1 on a device with 5 points gives 5. Input still waiting is lost, and references to old
// slots become invalid. Both lists must keep the same length, since they share an index.
int GlimStage::setMaxTouches(int count) {
    int device = DeviceTouchPoints < 0 ? 0 : DeviceTouchPoints;
    int n = std::max({count, device, 1});
    Touches.assign(std::size_t(n), TouchInfo{});
    HeldTouches.assign(std::size_t(n), {});
    return n;
}

void GlimStage::setErrorChecking(bool on) {
    // Remembered as well as applied, because configureContext passes it on to each new context.
    ErrorChecking = on;
    if (Context) Context->enableErrorChecking(on);
}

void GlimStage::loseContext() {
    if (Context) Context->dispose();
}

bool GlimStage::touchTest(TouchInfo& info, double localX, double localY) {
    // The base class's answer is dropped: the stage counts as hit even where no child is, so its
    // own listeners hear touches on empty ground.
    GlimObjectContainer::touchTest(info, localX, localY);
    return true;
}

std::optional<Rectangle> GlimStage::getLocalBounds() {
    return Rectangle{0, 0, ViewPort.width, ViewPort.height};
}

void GlimStage::onEnterFrame(platform::Event&) {
    // Delivering the recorded input through the tree happens here, ahead of the app's frame.
    GlimTouchInput::processFrame(*this);
}

void GlimStage::onPointer(platform::Event& event) {
    auto* pe = dynamic_cast<platform::PointerEvent*>(&event);
    if (!pe || pe->isTouch != UsesTouch) return; // one family only
    if (!interactive || !visible || Touches.empty()) return;
    TouchInfo& slot = Touches[0];
    double px = pe->x - ViewPort.x, py = pe->y - ViewPort.y, w = ViewPort.width, h = ViewPort.height;
    const std::string& type = pe->type();
    const bool outside = UsesTouch ? (px < 0 || px > w || py < 0 || py > h) : (px < 0 || px >= w || py < 0 || py >= h);
    bool letGo = false;
    if (outside) {
        // A press that leaves the window lets go where it crossed the edge, as if released
        // there: what it held is dropped (or goes back), never left hanging until the next
        // press. It is no click: the finger did not come up on anything.
        if (!PointerHeld || type == platform::PointerEvent::POINTER_DOWN) {
            if (!UsesTouch) pointerLeft(slot, HeldTouches[0]);
            return; // touch: ignored, the slot stays as it was
        }
        px = std::clamp(px, 0.0, w);
        py = std::clamp(py, 0.0, h);
        slot.DownTime = 0;
        letGo = true;
    }
    slot.Active = true;
    HeldTouch here;
    getInverseLocalTransform().transform(px, py, here.X, here.Y);
    here.PixelX = px;
    here.PixelY = py;
    std::vector<HeldTouch> steps = unwalkedSteps(slot, HeldTouches[0], here);
    if (letGo) {
        pointerReleased(slot, steps, here);
        steps.back().Deactivate = true; // the pointer is outside: hover ends after this walk
    } else if (type == platform::PointerEvent::POINTER_DOWN) {
        pointerPressed(slot, steps, here);
    } else if (type == platform::PointerEvent::POINTER_UP) {
        pointerReleased(slot, steps, here);
    } else {
        pointerMoved(slot, steps, here, pe->buttonDown);
    }
    takeSteps(slot, HeldTouches[0], steps);
}

void GlimStage::pointerLeft(TouchInfo& slot, std::deque<HeldTouch>& held) {
    // Hover ends, once a press or release recorded before has been walked.
    if (!held.empty())
        held.back().Deactivate = true;
    else if (slot.CurrEvent == &MouseDown || slot.CurrEvent == &MouseUp)
        slot.Deactivate = true;
    else
        slot.Active = false;
}

std::vector<GlimStage::HeldTouch> GlimStage::unwalkedSteps(const TouchInfo& slot, const std::deque<HeldTouch>& held,
                                                           const HeldTouch& here) {
    // What the walks have not seen yet, one walk per step: the slot's own pending event, then
    // the held ones.
    std::vector<HeldTouch> steps;
    steps.reserve(1 + held.size());
    steps.push_back({slot.CurrEvent, slot.CurrEvent ? slot.CurrEvent->stageX : here.X,
                     slot.CurrEvent ? slot.CurrEvent->stageY : here.Y, slot.StageX, slot.StageY,
                     slot.ClickEvent != nullptr, MouseClick.stageX, MouseClick.stageY, slot.Deactivate});
    for (const HeldTouch& h : held) steps.push_back(h);
    return steps;
}

std::vector<GlimStage::HeldTouch>::iterator GlimStage::unwalkedPress(std::vector<HeldTouch>& steps) {
    return std::find_if(steps.begin(), steps.end(), [this](const HeldTouch& s) { return s.Event == &MouseDown; });
}

namespace {
std::uint32_t touchTime() {
    return std::uint32_t(std::max<std::int64_t>(1, platform::Clock::now()));
}

GlimStage::HeldTouch stepOf(TouchEvent* event, const GlimStage::HeldTouch& here) {
    GlimStage::HeldTouch s = here;
    s.Event = event;
    return s;
}
} // namespace

void GlimStage::pointerPressed(TouchInfo& slot, std::vector<HeldTouch>& steps, const HeldTouch& here) {
    // Only the latest press of a frame is walked: an older one not walked yet goes, and so
    // does all that came after it. Taps made while nothing answers them are not replayed
    // later. The release of a press already walked stays, so that what it pressed is let go.
    steps.erase(unwalkedPress(steps), steps.end());
    if (steps.empty() || steps.back().Event != &MouseUp) steps.clear();
    steps.push_back(stepOf(&MouseDown, here));
    PointerHeld = true;
    slot.DownTime = touchTime();
    slot.DownX = here.X;
    slot.DownY = here.Y;
}

void GlimStage::pointerReleased(TouchInfo& slot, std::vector<HeldTouch>& steps, const HeldTouch& here) {
    // A press not walked yet keeps its place: its release waits for a walk of its own.
    HeldTouch up = stepOf(&MouseUp, here);
    if (slot.DownTime > 0 && touchTime() - slot.DownTime < ClickTimer) {
        up.Click = true;
        up.ClickX = here.X;
        up.ClickY = here.Y;
    }
    up.Deactivate = UsesTouch;
    slot.DownTime = 0;
    PointerHeld = false;
    if (steps.back().Event != &MouseUp && unwalkedPress(steps) != steps.end())
        steps.push_back(up);
    else
        steps.back() = up; // a later release replaces the pending event
}

void GlimStage::pointerMoved(TouchInfo& slot, std::vector<HeldTouch>& steps, const HeldTouch& here, bool buttonDown) {
    double dx = here.X - slot.DownX, dy = here.Y - slot.DownY;
    if (slot.DownTime > 0 && dx * dx + dy * dy > ClickDistanceSqr) slot.DownTime = 0;
    HeldTouch& last = steps.back();
    if (last.Event == &MouseDown) {
        // A move does not take a press away from where it was made: it is walked after it.
        steps.push_back(stepOf(&MouseDrag, here));
    } else if (last.Event) {
        last.X = here.X;
        last.Y = here.Y;
        last.PixelX = here.PixelX;
        last.PixelY = here.PixelY;
        if (!UsesTouch) last.Deactivate = false; // the pointer is back inside
    } else {
        last = stepOf(UsesTouch || buttonDown ? &MouseDrag : &MouseMove, here);
    }
}

void GlimStage::takeSteps(TouchInfo& slot, std::deque<HeldTouch>& held, const std::vector<HeldTouch>& steps) {
    // The first step is the slot's pending event; the rest wait their walks.
    const HeldTouch& first = steps.front();
    slot.CurrEvent = nullptr;
    if (first.Event) slot.setEvent(first.Event, first.X, first.Y);
    slot.ClickEvent = first.Click ? &MouseClick : nullptr;
    if (first.Click) {
        MouseClick.stageX = first.ClickX;
        MouseClick.stageY = first.ClickY;
    }
    slot.StageX = first.PixelX;
    slot.StageY = first.PixelY;
    slot.Deactivate = first.Deactivate;
    held.assign(steps.begin() + 1, steps.end());
}

std::string GlimStage::describeTree() {
    std::ostringstream out;
    std::function<void(const Description&, int)> print = [&](const Description& d, int depth) {
        out << std::string(std::size_t(depth) * 2, ' ') << d.ID << " " << d.TypeName;
        if (d.Bounds)
            out << " " << d.Bounds->x << "," << d.Bounds->y << "," << d.Bounds->width << "," << d.Bounds->height;
        if (!d.Visible) out << " hidden";
        out << "\n";
        for (auto& c : d.Children) print(c, depth + 1);
    };
    print(describe(), 0);
    return out.str();
}

} // namespace glim
