// SPDX-License-Identifier: GPL-3.0-or-later
// The computer's camera through GStreamer, with test pipelines standing in for devices:
// frames in BGRA at the camera's size, a headless clock stepping in lockstep with them, and
// each way a camera fails told by its kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/Loop.h"
#include "platform/camera/Camera.h"

using platform::camera::Camera;
using platform::camera::CameraDevice;

namespace {

class LiveCamera : public ::testing::Test {
protected:
    void SetUp() override { loop.setHeadless(true); }
    platform::Loop loop;
};

// Steps frames until the camera gives one, fails, or `steps` have gone.
std::shared_ptr<platform::camera::CameraFrame> nextFrame(platform::Loop& loop, Camera& camera, int steps = 600) {
    for (int i = 0; i < steps; ++i) {
        if (auto f = camera.take()) return f;
        if (camera.failure()) return nullptr;
        loop.stepFrames(1);
    }
    return nullptr;
}

} // namespace

TEST_F(LiveCamera, FramesComeAsBgraAtTheCamerasSize) {
    Camera camera(
        {"test", "videotestsrc pattern=solid-color foreground-color=0xff336699 ! video/x-raw,width=66,height=48"},
        &loop);
    camera.start();
    auto frame = nextFrame(loop, camera);
    ASSERT_TRUE(frame) << (camera.failure() ? camera.failure()->Message : "no frame");
    EXPECT_EQ(frame->width(), 66);
    EXPECT_EQ(frame->height(), 48);
    EXPECT_GE(frame->stride(), 66 * 4);
    for (auto [x, y] : {std::pair{0, 0}, {65, 0}, {0, 47}, {65, 47}, {33, 24}}) {
        const std::uint8_t* p = frame->data() + y * frame->stride() + x * 4;
        EXPECT_EQ(p[0], 0x99) << "blue first";
        EXPECT_EQ(p[1], 0x66);
        EXPECT_EQ(p[2], 0x33);
        EXPECT_EQ(p[3], 0xFF) << "opaque";
    }
    camera.stop();
    EXPECT_FALSE(camera.running());
    EXPECT_FALSE(camera.take()) << "nothing after it closed";
    EXPECT_FALSE(camera.failure());
}

TEST_F(LiveCamera, HeadlessStepsWaitForEachFrame) {
    // 30 frames a second against steps that take no time at all: without the wait, most
    // steps would find no new frame.
    Camera camera({"test", "videotestsrc pattern=ball ! video/x-raw,width=64,height=48,framerate=30/1"}, &loop);
    camera.start();
    ASSERT_TRUE(nextFrame(loop, camera));
    for (int i = 0; i < 8; ++i) {
        loop.stepFrames(1);
        EXPECT_TRUE(camera.take()) << "step " << i;
    }
    EXPECT_EQ(camera.framesTaken(), 9u);
    // Closed: nothing more comes.
    camera.stop();
    loop.stepFrames(3);
    EXPECT_FALSE(camera.take());
}

TEST_F(LiveCamera, ACameraThatStopsSendingLetsTheClockGo) {
    Camera camera({"test", "videotestsrc num-buffers=2 ! video/x-raw,width=32,height=24"}, &loop);
    camera.start();
    int frames = 0;
    for (int i = 0; i < 200; ++i) {
        loop.stepFrames(1);
        frames += camera.take() != nullptr;
    }
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(camera.framesArrived(), 2u);
    EXPECT_FALSE(camera.failure()) << "an ended camera is noticed by whoever waits for its pictures";
}

TEST_F(LiveCamera, FailuresAreToldByKind) {
    struct Case {
        const char* source;
        Camera::FailureKind kind;
    };
    const Case cases[] = {
        {"v4l2src device=/dev/kiwabi-no-such-camera", Camera::FailureKind::Missing},
        {"kiwabinosuchelement", Camera::FailureKind::Busy},
        {"videotestsrc ! video/x-raw,format=NV12 ! capsfilter caps=video/x-raw,format=I420", Camera::FailureKind::Busy},
        {"videotestsrc ! video/x-raw,width=32,height=24 ! identity error-after=3", Camera::FailureKind::Vanished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Camera camera({"test", c.source}, &loop);
        camera.start();
        for (int i = 0; i < 600 && !camera.failure(); ++i) {
            loop.stepFrames(1);
            camera.take();
        }
        auto failure = camera.failure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(int(failure->Kind), int(c.kind)) << failure->Message;
        EXPECT_FALSE(failure->Message.empty());
        loop.stepFrames(2); // a failed camera holds no step
    }
}

TEST(CameraList, PipelinesGivenElseTheMachinesDevices) {
    Camera::setPipelines({"videotestsrc", "videotestsrc pattern=ball"});
    auto cameras = Camera::list();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].Name, "Camera 1");
    EXPECT_EQ(cameras[1].Source, "videotestsrc pattern=ball");
    Camera::useDevices(true);
    EXPECT_EQ(Camera::list().size(), 2u) << "the pipelines given stand in whatever the machine has";
    Camera::reset();
    EXPECT_TRUE(Camera::list().empty()) << "nothing offers the machine's own until the app asks for them";

    // Only video capture devices count: files named like them do not.
    testsupport::TempDir dev("kiwabi-dev");
    for (const char* name : {"video0", "video12", "videoX", "media0"}) std::ofstream(dev.path / name) << "x";
    EXPECT_TRUE(Camera::devices(dev.path.string()).empty());
    EXPECT_TRUE(Camera::devices((dev.path / "missing").string()).empty());
}
