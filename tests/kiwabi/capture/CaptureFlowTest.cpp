// SPDX-License-Identifier: GPL-3.0-or-later
// Adding an item from a photo as the collection editor does it, with a stand-in camera: the
// waiting wheel while the photo comes, the outliner on it, or nothing changed without one.
#include <gtest/gtest.h>

#include "PhotoFiles.h"
#include "FrameFixture.h"
#include "kiwabi/capture/CaptureFlow.h"
#include "kiwabi/capture/CaptureScreen.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/ui/WaitSpinner.h"
#include "zuvo/Console.h"

using kiwabi::CaptureFlow;
using kiwabi::ImageCapture;
using kiwabi::ImageOutliner;
using kiwabi::WaitSpinner;

namespace {

class FakeCamera : public kiwabi::CaptureScreen {
public:
    void launch() override { ++Launches; }
    int Launches = 0;
};

class CaptureFlowTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        camera = std::make_shared<FakeCamera>();
        ImageCapture::Camera.reset();
        // The factory hands out the fixture's own camera, which lets a test report through the
        // same object the flow launched.
        ImageCapture::CameraFactory = [this] { return camera; };
        zuvo::Console::LogHook = [this](int, const std::string& text) { log.push_back(text); };
        collection = kiwabi::CollectionDB::makeNewCollection();
    }
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        // Taken off its parent first, since resetting the singleton alone would leave the outliner
        // on the stage.
        if (ImageOutliner::Singleton) ImageOutliner::Singleton->removeFromParent();
        ImageOutliner::Singleton.reset();
        WaitSpinner::clear();
        ImageCapture::Closure = nullptr;
        ImageCapture::Camera.reset();
        ImageCapture::CameraFactory = nullptr;
        FrameFixture::TearDown();
    }
    std::shared_ptr<FakeCamera> camera;
    std::shared_ptr<kiwabi::Collection> collection;
    std::vector<std::string> log;
};

} // namespace

TEST_F(CaptureFlowTest, NoPictureClearsTheWheelAndChangesNothing) {
    int noPicture = 0, outlining = 0;
    // True means the capture started. The refused second call below returns false and leaves the
    // first one waiting for its answer.
    ASSERT_TRUE(CaptureFlow::addItem(
        collection, [&] { ++noPicture; }, [&] { ++outlining; }));
    EXPECT_TRUE(WaitSpinner::isShown());
    EXPECT_EQ(camera->Launches, 1);
    EXPECT_FALSE(CaptureFlow::addItem(collection)); // one at a time
    camera->OnCancel();
    EXPECT_FALSE(WaitSpinner::isShown());
    EXPECT_EQ(noPicture, 1);
    EXPECT_EQ(outlining, 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "No image selected"), log.end());
    EXPECT_FALSE(ImageOutliner::Singleton);
    // The new item must not be added before there is a picture for it.
    EXPECT_TRUE(collection->Items.empty());
}

TEST_F(CaptureFlowTest, APhotoOpensTheOutlinerWhichClearsTheWheel) {
    int outlining = 0;
    ASSERT_TRUE(CaptureFlow::addItem(collection, nullptr, [&] { ++outlining; }));
    camera->OnComplete(phototest::jpegOf(phototest::quadrants(400, 300)));
    // The photo is decoded off the event thread, so the outliner appears some frames later. The
    // limit of 20 turns a photo that never arrives into a failure instead of a hang.
    for (int i = 0; i < 20 && !ImageOutliner::Singleton; ++i) frames(1);
    ASSERT_TRUE(ImageOutliner::Singleton);
    EXPECT_EQ(ImageOutliner::Singleton->CurrCollection, collection);
    EXPECT_EQ(outlining, 1);
    EXPECT_FALSE(WaitSpinner::isShown());
    // The outliner was given its collection directly, and the flow leaves the global loaded
    // collection unset.
    EXPECT_FALSE(kiwabi::Collection::LoadedCollection);
    // While it is open no second capture starts.
    EXPECT_FALSE(CaptureFlow::addItem(collection));
    EXPECT_EQ(camera->Launches, 1);
}
