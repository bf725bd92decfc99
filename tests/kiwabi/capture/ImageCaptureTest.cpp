// SPDX-License-Identifier: GPL-3.0-or-later
// Photo capture with a stand-in capture screen: the file it reports goes through the real
// EXIF reader, decoder and orientation; damaged files end in no picture, logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhotoFiles.h"
#include "kiwabi/capture/CaptureScreen.h"
#include "kiwabi/capture/ImageCapture.h"
#include "platform/Loop.h"
#include "platform/codec/Png.h"
#include "zuvo/Console.h"

using kiwabi::ImageCapture;

namespace {

// Feeds photo files to ImageCapture through a fake screen and checks the bitmap, the log and the
// number of answers that come back. A test calls takeSnapshot, then fires one of the fake's
// callbacks; for files, the fixture's capture method does both and pumps the main loop until the
// closure has run. Camera, closure, factory and log hook are static, so the fixture resets them on
// both sides of a test, and the factory and hook must go before the fixture they capture does.
class FakeCamera : public kiwabi::CaptureScreen {
public:
    void launch() override { ++Launches; }
    int Launches = 0;
};

class ImageCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = std::make_shared<FakeCamera>();
        ImageCapture::Camera.reset();
        ImageCapture::Closure = nullptr;
        ImageCapture::CameraFactory = [this] { return camera; };
        zuvo::Console::LogHook = [this](int, const std::string& text) { log.push_back(text); };
    }
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        ImageCapture::Closure = nullptr;
        ImageCapture::Camera.reset();
        ImageCapture::CameraFactory = nullptr;
    }
    // Starts a capture, lets the camera report the file and waits for the answer.
    std::shared_ptr<platform::Bitmap> capture(const platform::Bytes& file) {
        bool called = false;
        std::shared_ptr<platform::Bitmap> got;
        ImageCapture::takeSnapshot([&](std::shared_ptr<platform::Bitmap> b) {
            EXPECT_FALSE(called) << "closure called twice";
            called = true;
            got = std::move(b);
        });
        camera->OnComplete(file);
        wait([&] { return called; });
        EXPECT_TRUE(called);
        return got;
    }
    // The photo is read and decoded off the event thread: the loop waits for that work.
    template <class P> void wait(P done) {
        for (int i = 0; i < 20 && !done(); ++i) platform::Loop::main().settle();
    }
    bool logged(const std::string& start) const {
        for (auto& l : log)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
    std::shared_ptr<FakeCamera> camera;
    std::vector<std::string> log;
};

} // namespace

TEST_F(ImageCaptureTest, ACameraPhotoTurnedAQuarterIsDeliveredUpright) {
    auto file = phototest::withOrientation(phototest::jpegOf(phototest::quadrants(4000, 3000), 80), 6);
    auto photo = capture(file);
    ASSERT_TRUE(photo);
    // Decoded at the size the outliner works at (2048 on the longer side), then turned.
    EXPECT_EQ(photo->width(), 1536);
    EXPECT_EQ(photo->height(), 2048);
    // The stored top-left (red) is now at the top-right, the stored bottom-left (blue) at the top-left.
    EXPECT_TRUE(phototest::near(photo->getPixel(1526, 10), 0xFF0000));
    EXPECT_TRUE(phototest::near(photo->getPixel(10, 10), 0x0000FF));
    EXPECT_TRUE(phototest::near(photo->getPixel(1526, 2038), 0x00FF00));
    EXPECT_TRUE(phototest::near(photo->getPixel(10, 2038), 0xFFFFFF));
    EXPECT_FALSE(logged("EXIF error: "));
    EXPECT_EQ(ImageCapture::Orientation, 6u);
    EXPECT_FALSE(ImageCapture::ExifBytes);
}

TEST_F(ImageCaptureTest, HalfTurnKeepsTheSizeAndAFileWithoutExifComesAsStored) {
    auto jpeg = phototest::jpegOf(phototest::quadrants(64, 48));
    auto turned = capture(phototest::withOrientation(jpeg, 3));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 64);
    EXPECT_EQ(turned->height(), 48);
    // Orientation 3 sends (x, y) to (63 - x, 47 - y): the red stored pixel (3, 3) arrives at (60,
    // 44), and the white one at (61, 45) at (2, 2).
    EXPECT_TRUE(phototest::near(turned->getPixel(60, 44), 0xFF0000));
    EXPECT_TRUE(phototest::near(turned->getPixel(2, 2), 0xFFFFFF));
    EXPECT_FALSE(logged("EXIF error: "));

    for (const auto& plain : {jpeg, *platform::codec::Png::encode(phototest::quadrants(64, 48))}) {
        // Needed because logged searches the whole log: the first file's EXIF line would otherwise
        // satisfy the check for the second.
        log.clear();
        auto photo = capture(plain);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->width(), 64);
        EXPECT_TRUE(phototest::near(photo->getPixel(2, 2), 0xFF0000));
        EXPECT_TRUE(logged("EXIF error: "));
        // Falls back to 1, as stored; the 3 of the turned photo before must not carry over.
        EXPECT_EQ(ImageCapture::Orientation, 1u);
    }
}

// Whatever the file, the caller hears once, gets no picture and the reason is in the log.
TEST_F(ImageCaptureTest, DamagedFilesGiveNoPictureWithTheReasonLogged) {
    auto jpeg = phototest::jpegOf(phototest::quadrants(256, 192));
    // The label names the failing case in the output. The huge header claims 20000 x 20000, 400
    // million pixels, over the data of a 256 x 192 picture.
    const std::pair<const char*, platform::Bytes> bad[] = {
        {"truncated", platform::Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() * 2 / 3)},
        {"damaged",
         [&] {
             auto d = jpeg;
             for (std::size_t i = d.size() / 2; i < d.size() / 2 + 64; ++i) d[i] = 0xFF;
             d.resize(d.size() - 2); // no end marker either
             return d;
         }()},
        {"empty", {}},
        {"huge header", phototest::withClaimedSize(jpeg, 20000, 20000)},
        {"text named .jpg", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    for (auto& [what, bytes] : bad) {
        log.clear();
        EXPECT_FALSE(capture(bytes)) << what;
        EXPECT_TRUE(logged("Error decoding photo: ")) << what;
        // A capture left open would make the next round's request be ignored, and that round would
        // wait in vain.
        EXPECT_FALSE(ImageCapture::isCapturing()) << what;
    }
}

TEST_F(ImageCaptureTest, CancelAndCameraErrorGiveNoPicture) {
    int calls = 0;
    // Starts as a real bitmap so that the null check after the cancel shows a null was delivered.
    // For the error that follows, got is already null and the call count carries the proof.
    std::shared_ptr<platform::Bitmap> got = std::make_shared<platform::Bitmap>(1, 1);
    auto closure = [&](std::shared_ptr<platform::Bitmap> b) {
        ++calls;
        got = std::move(b);
    };
    ImageCapture::takeSnapshot(closure);
    camera->OnCancel();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(got);
    ImageCapture::takeSnapshot(closure);
    camera->OnError("the camera went away");
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(got);
    EXPECT_FALSE(logged("EXIF error: "));
    EXPECT_TRUE(logged("Camera error: the camera went away"));
    EXPECT_EQ(camera->Launches, 2);
}

// One capture at a time: a second request is ignored and never answered; the first caller may
// start the next capture from its closure.
TEST_F(ImageCaptureTest, OneCaptureAtATime) {
    int first = 0, second = 0, third = 0;
    ImageCapture::takeSnapshot([&](std::shared_ptr<platform::Bitmap>) {
        ++first;
        // Asked for from inside the first answer, so the first capture must count as finished
        // before its closure runs; otherwise this request would be ignored like the second one.
        ImageCapture::takeSnapshot([&](std::shared_ptr<platform::Bitmap>) { ++third; });
    });
    ImageCapture::takeSnapshot([&](std::shared_ptr<platform::Bitmap>) { ++second; });
    // A request without a closure is turned away as well while one is open: the launch count stays
    // at 1.
    ImageCapture::takeSnapshot(nullptr);
    EXPECT_EQ(camera->Launches, 1);
    camera->OnCancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(camera->Launches, 2);
    camera->OnCancel();
    camera->OnCancel(); // a stray report with nobody waiting
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
}
