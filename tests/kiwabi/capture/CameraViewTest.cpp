// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's camera in the photo picker, a GStreamer test pipeline standing in for it:
// the camera's tile leads the grid (and only when there is a camera), the live view opens over
// the picker, and its shot comes back to photo capture as the picture seen, mirrored.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "FrameFixture.h"
#include "PhotoFiles.h"
#include "glim/controls/GlimButton.h"
#include "kiwabi/capture/CameraView.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "platform/camera/Camera.h"
#include "platform/camera/PhotoFolder.h"

using kiwabi::CameraView;
using kiwabi::ImageCapture;
using kiwabi::PhotoPicker;
namespace fs = std::filesystem;

// What the parent saw is what is taken: each pixel lands mirrored left to right, rows keep
// their place, row padding is skipped and every pixel comes out opaque.
TEST(CameraViewMirror, EachPixelLandsMirroredAndOpaque) {
    const int W = 3, H = 2, STRIDE = 16; // 4 bytes of padding per row
    std::vector<std::uint8_t> bytes(STRIDE * H, 0xEE);
    auto at = [&](int x, int y) { return reinterpret_cast<std::uint32_t*>(&bytes[std::size_t(y * STRIDE + x * 4)]); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) *at(x, y) = 0x00102030u + std::uint32_t(x) * 0x40 + std::uint32_t(y) * 0x400000;
    platform::camera::CameraFrame frame(nullptr, nullptr, bytes.data(), W, H, STRIDE);
    auto out = CameraView::mirrored(frame);
    ASSERT_EQ(out.width(), W);
    ASSERT_EQ(out.height(), H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(out.getPixel(W - 1 - x, y), 0xFF000000u | *at(x, y));
        }
}

namespace {

class CameraInPicker : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        folder = storage / "photos";
        fs::create_directories(folder);
        platform::camera::PhotoFolder::setFolder(folder);
        phototest::write(folder / "a.jpg", phototest::jpegOf(phototest::quadrants(120, 90)));
    }
    void TearDown() override {
        if (auto p = picker()) p->cancel();
        ImageCapture::Closure = nullptr;
        ImageCapture::Camera.reset();
        FrameFixture::TearDown();
    }
    std::shared_ptr<PhotoPicker> picker() {
        auto camera = std::dynamic_pointer_cast<kiwabi::DesktopCamera>(ImageCapture::Camera);
        return camera ? camera->picker() : nullptr;
    }
    std::shared_ptr<PhotoPicker> open() {
        ImageCapture::takeSnapshot([this](std::shared_ptr<platform::Bitmap> b) {
            answered = true;
            result = std::move(b);
        });
        auto p = picker();
        EXPECT_TRUE(p);
        EXPECT_TRUE(p && waitFor([&] { return p->WalkDone && p->Cells.size() == std::size_t(p->cellCount()); }));
        return p;
    }
    template <class P> bool waitFor(P done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            frames(1);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    fs::path folder;
    bool answered = false;
    std::shared_ptr<platform::Bitmap> result;
};

} // namespace

TEST_F(CameraInPicker, NoCameraNoTile) {
    auto p = open();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Cameras.empty());
    EXPECT_EQ(p->cellCount(), 1);
    EXPECT_EQ(p->Cells.at(0).Button->Represents, "photo picker thumbnail 1");
}

TEST_F(CameraInPicker, TheShotComesBackAsThePictureSeen) {
    // Colour bars: light grey at the left of the camera's own picture, blue at its right.
    platform::camera::Camera::setPipelines({"videotestsrc pattern=smpte ! video/x-raw,width=80,height=60"});
    auto p = open();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Cameras.size(), 1u);
    ASSERT_EQ(p->cellCount(), 2);
    EXPECT_EQ(p->Cells.at(0).Button->Represents, "photo picker camera");
    EXPECT_EQ(p->Cells.at(1).Button->Represents, "photo picker thumbnail 1") << "photos keep their numbers";

    auto [x, y] = centre(p->Cells.at(0).Button);
    tap(x, y);
    auto view = p->Camera;
    ASSERT_TRUE(view);
    EXPECT_FALSE(p->visible) << "the picker is not drawn under the live picture";
    ASSERT_TRUE(waitFor([&] { return view->FramesShown > 0 || !view->isOpen(); }));
    ASSERT_TRUE(view->isOpen());
    EXPECT_EQ(view->Live->Represents, "camera live picture");
    EXPECT_LT(view->Live->scaleX(), 0) << "mirrored";
    EXPECT_FALSE(view->SwitchButton) << "one camera, no switch";

    auto [sx, sy] = centre(view->ShutterButton);
    tap(sx, sy);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_FALSE(view->isOpen());
    EXPECT_FALSE(view->Cam) << "the camera is closed with its screen";
    EXPECT_FALSE(p->isOpen());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 80);
    EXPECT_EQ(result->height(), 60);
    auto channels = [](std::uint32_t c) {
        return std::array<int, 3>{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    };
    auto [lr, lg, lb] = channels(result->getPixel(4, 10));
    auto [rr, rg, rb] = channels(result->getPixel(75, 10));
    EXPECT_TRUE(lb > 150 && lr < 60 && lg < 60) << "blue at the left: " << lr << " " << lg << " " << lb;
    EXPECT_TRUE(rr > 150 && rg > 150 && rb > 150) << "grey at the right: " << rr << " " << rg << " " << rb;
}
