// The desktop photo picker on a real stage over a folder of photos made here: the grid newest
// first, thumbnails filling in and let go far from the view, a tap, a drop and cancel.
#include <gtest/gtest.h>

#include <chrono>

#include "../../platform/camera/PhotoFiles.h"
#include "../game/FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "platform/camera/FileDrop.h"
#include "platform/camera/PhotoFolder.h"

using kiwabi::ImageCapture;
using kiwabi::PhotoPicker;
namespace fs = std::filesystem;

namespace {

class PhotoPickerTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        folder = storage / "photos";
        fs::create_directories(folder);
        platform::camera::PhotoFolder::setFolder(folder);
        ImageCapture::Camera.reset();
        ImageCapture::CameraFactory = nullptr;
    }
    void TearDown() override {
        if (auto p = picker()) p->cancel();
        ImageCapture::Closure = nullptr;
        ImageCapture::Camera.reset();
        platform::camera::PhotoFolder::setFolder("");
        FrameFixture::TearDown();
    }
    // Photo i is i minutes old, w x h, its top-left quadrant red.
    fs::path addPhoto(const std::string& name, int ageMinutes, int w = 120, int h = 90) {
        auto p = folder / name;
        phototest::write(p, phototest::jpegOf(phototest::quadrants(w, h)));
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(ageMinutes + 1));
        return p;
    }
    std::shared_ptr<PhotoPicker> picker() {
        auto camera = std::dynamic_pointer_cast<kiwabi::DesktopCamera>(ImageCapture::Camera);
        return camera ? camera->picker() : nullptr;
    }
    // Starts a capture; result receives what comes back.
    void start() {
        answered = false;
        result.reset();
        ImageCapture::takeSnapshot([this](std::shared_ptr<platform::Bitmap> b) {
            answered = true;
            result = std::move(b);
        });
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

TEST_F(PhotoPickerTest, ShowsTheFolderNewestFirstAndATapPicksThePhoto) {
    addPhoto("old.jpg", 30, 200, 100);
    addPhoto("new.jpg", 1, 90, 120);
    addPhoto("middle.jpg", 10, 160, 120);
    phototest::write(folder / "notes.txt", {'h', 'i'});
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Cells.size(), 3u);
    EXPECT_EQ(p->Photos[0].Path.filename(), "new.jpg");
    EXPECT_EQ(p->Photos[2].Path.filename(), "old.jpg");
    EXPECT_EQ(p->Cells[1].Button->Represents, "photo picker thumbnail 2");
    EXPECT_EQ(p->CancelButton->Represents, "photo picker cancel");
    ASSERT_TRUE(waitFor([&] { return p->thumbnailsShown() == 3; }));
    // The picker covers the screen above everything, and each cell is a finger's size.
    EXPECT_EQ(stage->Children.back().get(), p.get());
    EXPECT_GE(p->cellSize(), 120);
    shot("picker");

    auto [x, y] = centre(p->Cells[1].Button);
    tap(x, y);
    EXPECT_FALSE(p->isOpen());
    EXPECT_FALSE(p->stage());
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 160);
    EXPECT_EQ(result->height(), 120);
    EXPECT_TRUE(phototest::near(result->getPixel(5, 5), 0xFF0000));
}

TEST_F(PhotoPickerTest, CancelAndTheBackKeyBringNoPicture) {
    addPhoto("a.jpg", 1);
    auto before = kiwabi::Kiwabi::BackButtonHandler;
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    frames(2);
    auto [x, y] = centre(p->CancelButton);
    tap(x, y);
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result);
    EXPECT_FALSE(p->stage());

    start();
    ASSERT_TRUE(picker());
    ASSERT_TRUE(kiwabi::Kiwabi::BackButtonHandler);
    kiwabi::Kiwabi::BackButtonHandler();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result);
    EXPECT_FALSE(kiwabi::Kiwabi::BackButtonHandler);
}

// A file dropped onto the window while the picker shows is the pick, from any folder; a file
// that is no picture ends in no picture.
TEST_F(PhotoPickerTest, ADroppedFileIsThePick) {
    addPhoto("a.jpg", 1);
    auto elsewhere = storage / "elsewhere.jpg";
    phototest::write(elsewhere, phototest::jpegOf(phototest::quadrants(64, 32)));
    start();
    platform::camera::FileDrop::inject(elsewhere.string());
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 64);

    auto letter = storage / "letter.jpg";
    phototest::write(letter, {'D', 'e', 'a', 'r'});
    start();
    platform::camera::FileDrop::inject(letter.string());
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_FALSE(result);

    // Without a picker a drop does nothing.
    platform::camera::FileDrop::inject(elsewhere.string());
    frames(3);
    EXPECT_FALSE(ImageCapture::isCapturing());
}

// Only rows near the view hold thumbnails: scrolling to the end fills the last rows and lets
// the first ones go.
TEST_F(PhotoPickerTest, ThumbnailsFollowTheViewAndFarOnesAreLetGo) {
    for (int i = 0; i < 72; ++i) addPhoto("p" + std::to_string(100 + i) + ".jpg", i, 48, 36);
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Cells.size(), 72u);
    // Four rows show; a view's worth more below is made ahead, nothing beyond that.
    ASSERT_TRUE(waitFor([&] { return p->Cells[0].Thumbnail && p->Cells[3].Thumbnail; }));
    waitFor([&] { return p->thumbnailsShown() >= 32; });
    EXPECT_FALSE(p->Cells[71].Thumbnail);
    EXPECT_FALSE(p->Cells[71].Requested);
    EXPECT_LE(p->thumbnailsShown(), 40);

    p->Grid->scrollTo(0, p->Grid->ContentHeight);
    ASSERT_TRUE(waitFor([&] { return p->Cells[71].Thumbnail != nullptr; }));
    EXPECT_FALSE(p->Cells[0].Thumbnail);
    // A tap on a photo after scrolling picks that photo.
    auto [x, y] = centre(p->Cells[70].Button);
    tap(x, y);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 48);
}

TEST_F(PhotoPickerTest, AnEmptyFolderSaysSo) {
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Cells.empty());
    bool said = false;
    for (auto& c : p->Children) said |= c->Represents == "photo picker empty folder";
    EXPECT_TRUE(said);
    frames(1);
    shot("picker-empty");
    auto cancel = centre(p->CancelButton);
    tap(cancel.first, cancel.second);
    EXPECT_TRUE(answered);
}

TEST_F(PhotoPickerTest, SpeaksTheParentsLanguageAndEveryLineFits) {
    // A long folder name of two-byte letters, shortened in the message.
    folder = storage / ("a" + [] {
                 std::string s;
                 for (int i = 0; i < 30; ++i) s += "\u00F1";
                 return s;
             }());
    fs::create_directories(folder);
    platform::camera::PhotoFolder::setFolder(folder);
    for (const char* locale : {"en-US", "es"}) {
        SCOPED_TRACE(locale);
        zuvo::Localize::reset();
        zuvo::Localize::init(locale, {});
        zuvo::Localize::addStringsFile(std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json");
        start();
        auto p = picker();
        ASSERT_TRUE(p);
        const double lineWidth = kiwabi::Kiwabi::LogicalScreenWidth - 2 * PhotoPicker::MARGIN;
        std::shared_ptr<glim::GlimImage> title;
        int lines = 0;
        for (auto& c : p->Children) {
            auto image = std::dynamic_pointer_cast<glim::GlimImage>(c);
            if (!image) continue;
            if (c->Represents == "photo picker title") title = image;
            if (c->Represents == "photo picker empty folder") {
                ++lines;
                EXPECT_LE(image->width(), lineWidth + 0.5);
                EXPECT_GT(image->width(), 100) << "every line has its text";
            }
        }
        EXPECT_EQ(lines, 3);
        ASSERT_TRUE(title);
        platform::vector::TextFormat f("Arial", 40, 0xFFFFFF, true);
        auto english = glim::GlimImage::fromText("Choose a photo", f, true);
        if (std::string(locale) == "es")
            EXPECT_NE(title->width(), english->width()) << "the title is not the English one";
        else
            EXPECT_EQ(title->width(), english->width());
        p->cancel();
        frames(2);
    }
}
