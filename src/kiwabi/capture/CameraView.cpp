// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/capture/CameraView.h"

#include <algorithm>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/capture/CaptureText.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/app/App.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/TimeEvent.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

using platform::camera::Camera;
using platform::camera::CameraFrame;

namespace {
constexpr std::uint32_t BAR_COLOUR = 0x11151C;
// Side of the small plain square the backdrops are stretched from. Their scales are the wanted
// size divided by this.
constexpr double SWATCH = 16;

// Rasterises a drawing into a texture of its own. Callers put the result into Made, through which
// close() disposes of its page.
std::shared_ptr<glim::GlimTexture> drawn(const std::function<void(platform::vector::Graphics&)>& draw) {
    auto shape = platform::vector::Shape::create();
    draw(shape->graphics());
    return glim::GlimTexture::fromDisplayObject(shape);
}

// In seconds: the countdown adds 1 to it, and the freeze test compares differences with
// FROZEN_SECONDS.
double now() {
    return zuvo::Time::shared().getCurrTime();
}
} // namespace

// Only stores its arguments. The work waits for open(), because self() needs a shared_ptr that
// already owns the view, which is not so inside a constructor.
CameraView::CameraView(std::vector<platform::camera::CameraDevice> cameras, Shot onShot, std::function<void()> onClose)
    : Cameras(std::move(cameras)), OnShot(std::move(onShot)), OnClose(std::move(onClose)) {
    ID = "CameraView";
    Represents = "camera view";
}

CameraView::~CameraView() {
    Cam.reset();
}

std::shared_ptr<CameraView> CameraView::self() {
    return std::static_pointer_cast<CameraView>(shared_from_this());
}

// Copies a frame into a new opaque bitmap with each row reversed, so the photo matches the
// mirrored live picture. In a row 4 pixels wide, pixel 0 lands at 3 and pixel 1 at 2. Rows are
// found by the stride, which is in bytes and may be more than width times 4. The alpha bits are
// forced to full.
platform::Bitmap CameraView::mirrored(const CameraFrame& frame) {
    const int w = frame.width(), h = frame.height();
    platform::Bitmap out(w, h, false, 0xFF000000u);
    for (int y = 0; y < h; ++y) {
        const auto* src =
            reinterpret_cast<const std::uint32_t*>(frame.data() + std::size_t(y) * std::size_t(frame.stride()));
        std::uint32_t* dst = out.row(y);
        for (int x = 0; x < w; ++x) dst[w - 1 - x] = src[x] | 0xFF000000u;
    }
    return out;
}

void CameraView::open() {
    // With no camera the view does not open, and neither callback is called.
    if (Open || Cameras.empty()) return;
    Open = true;
    build();
    if (App::GameStage) {
        // The view covers the whole screen: what lies under it (the background, the screen
        // the parent came from, the waiting wheel, the picker) is not drawn while it shows.
        for (auto& child : App::GameStage->Children)
            if (child->visible) {
                child->visible = false;
                // Only children that were visible are remembered, so close() does not reveal one
                // that was hidden before. This loop runs before the view is added to the stage, so
                // it does not hide itself.
                Covered.push_back(child);
            }
        App::GameStage->addChild(shared_from_this());
    }
    // Kept so that close() can put it back. The new handler holds the view weakly, as a global
    // handler with a strong reference would keep it alive.
    PreviousBackHandler = App::BackButtonHandler;
    std::weak_ptr<CameraView> weak = self();
    App::BackButtonHandler = [weak] {
        if (auto view = weak.lock()) view->cancel();
    };
    // close() ends this with the same object and method, so the two calls have to be changed
    // together.
    zuvo::Time::frameListen(platform::fn(self(), &CameraView::frameUpdate));
    startCamera();
}

void CameraView::build() {
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;
    // The blocker and the two backdrops must stay the first three children, at indices 0 to 2:
    // layoutLive() inserts the picture at 3, which puts it above them and below the controls.
    auto blocker = std::make_shared<glim::GlimTapTarget>(W, H);
    blocker->ID = "CameraViewBlocker";
    addChild(blocker);

    auto black = drawn([](platform::vector::Graphics& g) {
        g.beginFill(BAR_COLOUR);
        g.drawRect(0, 0, SWATCH, SWATCH);
        g.endFill();
    });
    Made.push_back(black);
    // Above and below the live picture once it shows (the rasteriser then fills each pixel
    // once); the whole screen until then.
    for (auto* part : {&BackdropTop, &BackdropBottom}) {
        *part = std::make_shared<glim::GlimImage>(black, false);
        (*part)->ID = "CameraViewBackdrop";
        (*part)->interactive = false;
        (*part)->setScaleX(W / SWATCH);
        (*part)->setScaleY(H / SWATCH);
        addChild(*part);
    }
    BackdropBottom->visible = false;

    Waiting = fittedText(zuvo::L["CameraStarting"], 30, 0xC9D3E3, true, W - 48);
    Waiting->Represents = "camera starting";
    Waiting->setX((W - Waiting->width()) / 2);
    Waiting->setY((H - BAR) / 2 - 20);
    addChild(Waiting);

    // The shutter: a white disc in a white ring, as on every camera.
    auto shutterArt = drawn([](platform::vector::Graphics& g) {
        // The translucent disc is full size and the solid one 16 smaller in radius, so a band 16
        // wide shows as the ring.
        g.beginFill(0xFFFFFF, 0.35);
        g.drawCircle(SHUTTER / 2, SHUTTER / 2, SHUTTER / 2);
        g.endFill();
        g.beginFill(0xFFFFFF);
        g.drawCircle(SHUTTER / 2, SHUTTER / 2, SHUTTER / 2 - 16);
        g.endFill();
    });
    Made.push_back(shutterArt);
    ShutterButton = std::make_shared<glim::GlimButton>(nullptr, shutterArt, nullptr, true);
    ShutterButton->ID = "CameraShutter";
    ShutterButton->Represents = "camera shutter";
    ShutterButton->setX((W - SHUTTER) / 2);
    ShutterButton->setY(H - BAR + (BAR - SHUTTER) / 2);
    ShutterButton->ClickHandler = [this](const std::optional<zuvo::Value>&) { shutter(); };
    addChild(ShutterButton);

    // Uses a texture shared through Images, so it is not put into Made and close() leaves it
    // alone.
    CancelButton = std::make_shared<glim::GlimButton>(nullptr, Images::CancelButton, nullptr, false);
    CancelButton->ID = "CameraCancel";
    CancelButton->Represents = "camera cancel";
    const double cw = CancelButton->ButtonImage->width(), ch = CancelButton->ButtonImage->height();
    const double side = (W - SHUTTER) / 2; // the room beside the shutter
    // Centres the button in the strip right of the shutter. If W were 800, the shutter 120 and the
    // button 100 wide, side would be 340 and x 580.
    CancelButton->setX(W - side + (side - cw) / 2);
    CancelButton->setY(H - BAR + (BAR - ch) / 2);
    CancelButton->ClickHandler = [this](const std::optional<zuvo::Value>&) { cancel(); };
    addChild(CancelButton);

    buildCountdownButton();

    // With a single camera there is nothing to switch to, and SwitchButton stays null.
    if (Cameras.size() > 1) {
        auto round = drawn([](platform::vector::Graphics& g) {
            g.beginFill(0x000000, 0.45);
            g.drawCircle(45, 45, 45);
            g.endFill();
            // two arrows chasing each other round
            g.lineStyle(6, 0xFFFFFF);
            g.moveTo(22, 40);
            g.curveTo(28, 20, 48, 20);
            g.curveTo(62, 20, 68, 32);
            g.moveTo(68, 50);
            g.curveTo(62, 70, 42, 70);
            g.curveTo(28, 70, 22, 58);
            // Makes the line transparent, so the arrowheads that follow are filled without an
            // outline.
            g.lineStyle(0, 0, 0);
            g.beginFill(0xFFFFFF);
            g.moveTo(60, 32);
            g.lineTo(76, 32);
            g.lineTo(72, 18);
            g.endFill();
            g.beginFill(0xFFFFFF);
            g.moveTo(30, 58);
            g.lineTo(14, 58);
            g.lineTo(18, 72);
            g.endFill();
        });
        Made.push_back(round);
        SwitchButton = std::make_shared<glim::GlimButton>(nullptr, round, nullptr, true);
        SwitchButton->ID = "CameraSwitch";
        SwitchButton->Represents = "camera switch";
        // 90 is the diameter of the disc drawn above and 24 the margin to the screen's edge.
        SwitchButton->setX(W - 90 - 24);
        SwitchButton->setY(24);
        SwitchButton->ClickHandler = [this](const std::optional<zuvo::Value>&) { switchCamera(); };
        addChild(SwitchButton);
    }
}

// Replaces the whole button, because its face and label both depend on CountdownOn. Called once
// from build() and again at each toggle. The old face stays in Made until close(), so every toggle
// adds one texture.
void CameraView::buildCountdownButton() {
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;
    if (CountdownButton) CountdownButton->removeFromParent();
    const bool on = CountdownOn;
    // A stopwatch face; lit when the countdown is on.
    auto face = drawn([on](platform::vector::Graphics& g) {
        g.beginFill(on ? 0xF2B632 : 0x3A4558);
        g.drawRoundRect(0, 0, 150, 96, 30);
        g.endFill();
        g.lineStyle(5, on ? 0x11151C : 0xFFFFFF);
        g.drawCircle(40, 50, 22);
        g.moveTo(40, 50);
        g.lineTo(40, 36);
        g.moveTo(34, 22);
        g.lineTo(46, 22);
    });
    Made.push_back(face);
    CountdownButton = std::make_shared<glim::GlimButton>(nullptr, face, nullptr, true);
    CountdownButton->ID = "CameraCountdown";
    CountdownButton->Represents = on ? "camera countdown on" : "camera countdown off";
    auto label = fittedText(std::to_string(COUNTDOWN) + " s", 30, on ? 0x11151C : 0xFFFFFF, true, 70);
    label->setX(74);
    label->setY((96 - label->height()) / 2);
    CountdownButton->addChild(label);
    const double side = (W - SHUTTER) / 2;
    // 150 and 96 are the size of the face drawn above, here and for the label's height, so they
    // have to change with it.
    CountdownButton->setX((side - 150) / 2);
    CountdownButton->setY(H - BAR + (BAR - 96) / 2);
    CountdownButton->ClickHandler = [this](const std::optional<zuvo::Value>&) { toggleCountdown(); };
    addChild(CountdownButton);
}

void CameraView::startCamera() {
    if (Current >= Cameras.size()) Current = 0;
    zuvo::Console::info("Camera: " + Cameras[Current].Name + " (" + Cameras[Current].Source + ")");
    Cam = std::make_unique<Camera>(Cameras[Current]);
    // The freeze clock starts with the camera, which gives it the full FROZEN_SECONDS to deliver
    // its first picture.
    LastPicture = now();
    FramesShown = 0;
    Cam->start();
}

void CameraView::stopCamera() {
    if (Cam) {
        Cam->stop(); // closed at once: the light goes off as the screen goes
        zuvo::Console::info("Camera: closed after " + std::to_string(FramesShown) + " frames shown");
    }
    Cam.reset();
    // With both frames dropped, the shutter cannot photograph the previous camera's last picture
    // after a switch.
    Shown.reset();
    Pending.reset();
}

// Runs once a frame while the view is open. A failure is looked for first, then the newest
// picture, then one still waiting for its texture, and only when there is neither can the camera
// count as frozen. The early returns matter because telling a failure has already let the camera
// go.
void CameraView::frameUpdate(zuvo::TimeEvent&) {
    if (!Open || Telling || !Cam) return;
    if (auto why = Cam->failure()) {
        failed(*why);
        return;
    }
    if (auto frame = Cam->take()) {
        LastPicture = now();
        showFrame(std::move(frame));
    } else if (Pending) {
        // The move empties Pending before the call, and showFrame() fills it again if the texture
        // is still not ready.
        showFrame(std::move(Pending));
    } else if (now() - LastPicture >= FROZEN_SECONDS) {
        frozen();
        return;
    }
    // Last on purpose: the final tick can take the photo and close the view, after which nothing
    // here may be touched.
    if (CountingDown > 0 && now() >= NextTick) tick();
}

// Builds the live picture for a new frame size, replacing the page and image of the old one.
// Called by showFrame() when the size differs, so a switch between cameras of equal size keeps the
// page.
void CameraView::layoutLive(int width, int height) {
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight - BAR;
    if (Live) Live->removeFromParent();
    if (LivePage) LivePage->dispose();
    LiveWidth = width;
    LiveHeight = height;
    // The page's own pixels come from its source when it is first bound (and again after a
    // context loss): black, at once overwritten by the next camera frame.
    glim::TextureFactory black = [width, height]() -> glim::TextureSource {
        return glim::TextureSource(std::make_shared<platform::Bitmap>(width, height, false, 0xFF000000u));
    };
    LivePage =
        glim::GlimTexturePage::create(glim::TextureSource(black), glim::Rectangle{0, 0, double(width), double(height)},
                                      false, 1, nullptr, glim::GlimTexturePage::SCALE_NONE);
    LivePage->fitToPixels();
    auto texture = LivePage->add("live", 0, 0, unsigned(width), unsigned(height));
    Live = std::make_shared<glim::GlimImage>(texture, true);
    Live->ID = "CameraLive";
    Live->Represents = "camera live picture";
    Live->interactive = false;
    // As large as the screen above the controls allows, mirrored about its centre line.
    const double scale = std::min(W / texture->Width, H / texture->Height);
    const double w = texture->Width * scale, h = texture->Height * scale;
    Live->setScaleX(-scale);
    Live->setScaleY(scale);
    // A negative x scale draws leftwards from the position, so x is the picture's right edge. With
    // W 800 and w 600 it is 700, and the picture covers 100 to 700.
    Live->setX((W - w) / 2 + w);
    Live->setY((H - h) / 2);
    addChildAt(Live, 3); // above the backdrop, below the controls
    // Half a unit of tolerance absorbs rounding in the scale. For H 1000 and h 600, the top strip
    // is 200 high and the bottom one runs from 800 to the end of the screen, behind the controls.
    if (w >= W - 0.5) {
        BackdropTop->setScaleY(((H - h) / 2) / SWATCH);
        BackdropBottom->setY((H - h) / 2 + h);
        BackdropBottom->setScaleY((App::LogicalScreenHeight - (H - h) / 2 - h) / SWATCH);
        BackdropBottom->visible = true;
    } else {
        // A picture narrower than the screen (a portrait camera): the backdrop stays whole.
        BackdropTop->setScaleY(App::LogicalScreenHeight / SWATCH);
        BackdropBottom->visible = false;
    }
}

void CameraView::showFrame(std::shared_ptr<CameraFrame> frame) {
    if (frame->width() != LiveWidth || frame->height() != LiveHeight) layoutLive(frame->width(), frame->height());
    // The pixels are uploaded into the existing texture, so the frame's size must match the page,
    // which the line above sees to.
    if (!LivePage->streamPixels(frame->data(), frame->width(), frame->height(), frame->stride())) {
        // Its texture is not made yet: shown at the next frame, unless a newer one comes.
        Pending = std::move(frame);
        return;
    }
    Pending.reset();
    // Kept because take() makes the photo from it: the parent gets the picture last put on the
    // screen.
    Shown = std::move(frame);
    ++FramesShown;
    if (Waiting && Waiting->visible) Waiting->visible = false;
}

void CameraView::toggleCountdown() {
    // A countdown already running goes on; the toggle only affects the next press of the shutter.
    if (!Open || Telling) return;
    CountdownOn = !CountdownOn;
    Sounds::play(Sounds::Click);
    buildCountdownButton();
}

void CameraView::switchCamera() {
    if (!Open || Telling || Cameras.size() < 2) return;
    Sounds::play(Sounds::Click);
    // A running countdown is dropped, so the new camera does not take a photo by itself.
    CountingDown = 0;
    if (Count) Count->removeFromParent();
    stopCamera();
    if (Waiting) Waiting->visible = true;
    // Wraps round: with three cameras, index 2 is followed by 0.
    Current = (Current + 1) % Cameras.size();
    startCamera();
}

void CameraView::shutter() {
    // A second press during the countdown is ignored and does not restart it.
    if (!Open || Telling || CountingDown > 0) return;
    Sounds::play(Sounds::Click);
    if (!CountdownOn) {
        take();
        return;
    }
    CountingDown = COUNTDOWN;
    // The first number shows at once and stays a second. A count of 3 shows 3, 2 and 1, and the
    // photo is taken three seconds after the press.
    NextTick = now() + 1;
    showCount();
}

void CameraView::showCount() {
    // The text is made anew for each number, and at zero the old one is simply removed.
    if (Count) Count->removeFromParent();
    Count = nullptr;
    if (CountingDown <= 0) return;
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight - BAR;
    Count = fittedText(std::to_string(CountingDown), 220, 0xFFFFFF, true, W);
    Count->Represents = "camera countdown " + std::to_string(CountingDown);
    Count->setX((W - Count->width()) / 2);
    Count->setY((H - Count->height()) / 2);
    Count->alpha = 0.85;
    addChild(Count);
}

void CameraView::tick() {
    --CountingDown;
    // Added to the planned time and not to now(), so a late frame does not make the whole
    // countdown longer.
    NextTick += 1;
    showCount();
    if (CountingDown == 0) take();
}

void CameraView::take() {
    // The view stays open in this case, and the parent can press again.
    if (!Shown) {
        // Nothing seen yet: nothing to take.
        zuvo::Console::info("Camera: no picture to take yet");
        return;
    }
    // Made before close(), which lets go of the shown frame.
    auto photo = std::make_shared<platform::Bitmap>(mirrored(*Shown));
    zuvo::Console::info("Camera: photo taken, " + std::to_string(photo->width()) + " x " +
                        std::to_string(photo->height()));
    // close() takes the view off the stage and drops its buttons, which may release the last other
    // reference. This one, and the copy of the callback, last until the end. The callback runs
    // after close(), so it finds the old screen and back handler restored.
    auto keep = self();
    auto onShot = OnShot;
    close();
    if (onShot) onShot(std::move(photo));
}

void CameraView::cancel() {
    if (!Open) return;
    Sounds::play(Sounds::Click);
    // The back key while a failure is told: the message goes with the view.
    if (auto told = Told.lock()) told->removeFromParent();
    Told.reset();
    auto keep = self();
    // Only leaving without a photo calls this; after a shot OnShot is called instead.
    auto onClose = OnClose;
    close();
    if (onClose) onClose();
}

void CameraView::failed(const Camera::Failure& failure) {
    // Busy is the starting value, so its case below has nothing to set.
    const char* key = "CameraBusy";
    const char* word = "busy";
    switch (failure.Kind) {
    case Camera::FailureKind::Missing:
        key = "CameraMissing";
        word = "missing";
        break;
    case Camera::FailureKind::Busy:
        break;
    case Camera::FailureKind::Vanished:
        key = "CameraVanished";
        word = "vanished";
        break;
    }
    zuvo::Console::warning(std::string("Camera failed (") + word + "): " + failure.Message);
    tell(key);
}

void CameraView::frozen() {
    zuvo::Console::warning("Camera failed (frozen): no picture for " + std::to_string(int(FROZEN_SECONDS)) + " s");
    tell("CameraFrozen");
}

// Stops the camera and shows the message. From here on Telling holds off the shutter, the switch,
// the countdown button and the frame updates, and the view can only be left through cancel(), by
// the message's own callback or the back key.
void CameraView::tell(const char* key) {
    stopCamera();
    Telling = true;
    CountingDown = 0;
    if (Count) Count->removeFromParent();
    // Held weakly, so the message does not keep the view alive.
    std::weak_ptr<CameraView> weak = self();
    Told = ConfirmDialog::showMessage(zuvo::L[key], [weak] {
        if (auto view = weak.lock()) view->cancel();
    });
}

void CameraView::close() {
    // Makes a second call do nothing, so the back handler is not overwritten with the emptied one.
    if (!Open) return;
    Open = false;
    stopCamera();
    // The clock may already be gone when the app shuts down.
    if (zuvo::Time::Singleton) zuvo::Time::stopFrameListen(platform::fn(self(), &CameraView::frameUpdate));
    App::BackButtonHandler = std::move(PreviousBackHandler);
    PreviousBackHandler = nullptr;
    removeFromParent();
    // A child destroyed in the meantime no longer locks and is skipped.
    for (auto& weak : Covered)
        if (auto child = weak.lock()) child->visible = true;
    Covered.clear();
    removeChildren();
    Live.reset();
    BackdropTop.reset();
    BackdropBottom.reset();
    if (LivePage) LivePage->dispose();
    LivePage.reset();
    // Done after the children are removed, so no image of this view is still on the stage with a
    // disposed page. Disposing explicitly frees the pages even if a texture is still referenced
    // elsewhere.
    for (auto& t : Made)
        if (t && t->Page) t->Page->dispose();
    Made.clear();
    Count.reset();
    Waiting.reset();
    ShutterButton.reset();
    CountdownButton.reset();
    SwitchButton.reset();
    CancelButton.reset();
}

} // namespace kiwabi
