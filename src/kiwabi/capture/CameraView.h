// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The computer's camera, full screen over the photo picker: the live picture mirrored (as
// people expect of a camera that faces them), a big shutter button, a countdown switch (the
// shot comes COUNTDOWN seconds after the press), a switch between cameras when there is more
// than one, and cancel. The camera is open only while this screen shows. The shot is the
// picture as it was seen, handed over as an upright bitmap; cancel and the back key lead back
// to the picker. A camera that is missing, busy, vanishes or gives no picture for
// FROZEN_SECONDS says so in a plain message, whose OK leads back to the picker.
//
// The live picture is a streaming texture: each frame the newest camera frame (if any came)
// goes from the camera's buffer straight into the GPU texture, and nothing else is copied.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "platform/camera/Camera.h"
#include "platform/vector/Bitmap.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTexture;
class GlimTexturePage;
} // namespace glim
namespace zuvo {
class TimeEvent;
}

namespace kiwabi {

class ConfirmDialog;

class CameraView : public glim::GlimObjectContainer {
public:
    static constexpr double FROZEN_SECONDS = 4;
    static constexpr int COUNTDOWN = 3;
    static constexpr double BAR = 240; // the controls' strip at the bottom
    static constexpr double SHUTTER = 150;

    using Shot = std::function<void(std::shared_ptr<platform::Bitmap> photo)>;

    // onShot: the photo taken (the view has closed); onClose: cancelled, or a failure told.
    CameraView(std::vector<platform::camera::CameraDevice> cameras, Shot onShot, std::function<void()> onClose);
    ~CameraView() override;

    // Whether the countdown is on; kept for the run, as the parent left it.
    static inline bool CountdownOn = false;
    static void reset() { CountdownOn = false; }

    // Puts the view on the game stage and opens the first camera.
    void open();
    bool isOpen() const { return Open; }
    void shutter();
    void toggleCountdown();
    void switchCamera();
    void cancel();

    std::vector<platform::camera::CameraDevice> Cameras;
    std::size_t Current = 0;
    std::unique_ptr<platform::camera::Camera> Cam;
    // The frame on screen (kept for the shot), and frames drawn since the camera opened.
    std::shared_ptr<platform::camera::CameraFrame> Shown;
    std::uint64_t FramesShown = 0;
    int CountingDown = 0; // seconds left, 0 when no countdown runs
    std::shared_ptr<glim::GlimImage> Live;
    std::shared_ptr<glim::GlimButton> ShutterButton, CountdownButton, SwitchButton, CancelButton;

    // The frame as seen (mirrored left to right), as an opaque bitmap.
    static platform::Bitmap mirrored(const platform::camera::CameraFrame& frame);

private:
    std::shared_ptr<CameraView> self();
    void build();
    void buildCountdownButton();
    void startCamera();
    void stopCamera();
    void frameUpdate(zuvo::TimeEvent& e);
    void showFrame(std::shared_ptr<platform::camera::CameraFrame> frame);
    void layoutLive(int width, int height);
    void showCount();
    void tick();
    void take();
    void failed(const platform::camera::Camera::Failure& failure);
    void frozen();
    void tell(const char* key);
    void close();

    Shot OnShot;
    std::function<void()> OnClose;
    bool Open = false;
    bool Telling = false;   // a failure's message shows
    double LastPicture = 0; // frame-clock time of the last camera frame (or of the opening)
    double NextTick = 0;
    std::shared_ptr<platform::camera::CameraFrame> Pending; // came before its texture could take it
    std::shared_ptr<glim::GlimTexturePage> LivePage;
    int LiveWidth = 0, LiveHeight = 0;
    std::shared_ptr<glim::GlimImage> Count, Waiting, BackdropTop, BackdropBottom;
    std::vector<std::shared_ptr<glim::GlimTexture>> Made; // textures this view drew, released on close
    std::function<void()> PreviousBackHandler;
    std::vector<std::weak_ptr<glim::GlimObject>> Covered; // hidden while the view shows
    std::weak_ptr<ConfirmDialog> Told;                    // the failure's message
};

} // namespace kiwabi
