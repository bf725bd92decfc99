// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop photo picker on a real stage over a tree of photos made here: All photos newest
// first, Folders and a folder's grid, cells and thumbnails following the view, a tap, a drop,
// a refused photo and cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "PhotoFiles.h"
#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "platform/camera/FileDrop.h"
#include "platform/camera/FolderPortal.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/codec/Png.h"
#include "zuvo/strings/Localize.h"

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
    // Each frame waits for the folder walk, the thumbnails and the photo read under way.
    template <class P> bool waitFor(P done) {
        for (int i = 0; i < 60 && !done(); ++i) frames(1);
        return done();
    }
    fs::path folder;
    bool answered = false;
    std::shared_ptr<platform::Bitmap> result;
};

} // namespace

TEST_F(PhotoPickerTest, ShowsTheWholeTreeNewestFirstAndATapPicksThePhoto) {
    fs::create_directories(folder / "2024" / "06");
    addPhoto("old.jpg", 30, 200, 100);
    addPhoto("2024/06/new.jpg", 1, 90, 120);
    addPhoto("2024/middle.jpg", 10, 160, 120);
    phototest::write(folder / "notes.txt", {'h', 'i'});
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->WalkDone; }));
    ASSERT_EQ(p->itemCount(), 3);
    EXPECT_EQ(p->Photos[std::size_t(p->photoAt(0))].Path.filename(), "new.jpg");
    EXPECT_EQ(p->Photos[std::size_t(p->photoAt(2))].Path.filename(), "old.jpg");
    EXPECT_EQ(p->CancelButton->Represents, "photo picker cancel");
    ASSERT_TRUE(waitFor([&] { return p->thumbnailsShown() == 3; }));
    EXPECT_EQ(p->Cells.at(1).Button->Represents, "photo picker thumbnail 2");
    // The picker covers the screen above everything, and each cell is a finger's size.
    EXPECT_EQ(stage->Children.back().get(), p.get());
    EXPECT_GE(p->cellSize(), 120);
    shot("picker");

    auto [x, y] = centre(p->Cells.at(1).Button);
    tap(x, y);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_FALSE(p->isOpen());
    EXPECT_FALSE(p->stage());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 160);
    EXPECT_EQ(result->height(), 120);
    EXPECT_TRUE(phototest::near(result->getPixel(5, 5), 0xFF0000));
}

// Folders: each folder with photos, the newest first, with its count; one opens to its own
// grid, and the back key leads out of it before it leads out of the picker.
TEST_F(PhotoPickerTest, FoldersOpenToTheirOwnGrid) {
    fs::create_directories(folder / "trip");
    fs::create_directories(folder / "empty");
    addPhoto("home.jpg", 50);
    addPhoto("trip/a.jpg", 5);
    addPhoto("trip/b.jpg", 7);
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->WalkDone; }));
    p->showFolders();
    ASSERT_EQ(p->itemCount(), 2);
    EXPECT_EQ(p->Albums[0].Name, "trip");
    EXPECT_EQ(p->Albums[0].Photos.size(), 2u);
    EXPECT_EQ(p->Albums[1].Name, "photos");
    ASSERT_TRUE(waitFor([&] { return p->thumbnailsShown() == 2; }));
    EXPECT_EQ(p->Cells.at(0).Button->Represents, "photo picker folder trip");
    // the album shows its newest photo
    EXPECT_EQ(p->Cells.at(0).Photo, p->Albums[0].Photos[0]);
    EXPECT_EQ(p->Photos[std::size_t(p->Cells.at(0).Photo)].Path.filename(), "a.jpg");

    auto [x, y] = centre(p->Cells.at(0).Button);
    tap(x, y);
    EXPECT_EQ(p->Showing, PhotoPicker::View::Folder);
    ASSERT_EQ(p->itemCount(), 2);
    ASSERT_TRUE(kiwabi::Kiwabi::BackButtonHandler);
    kiwabi::Kiwabi::BackButtonHandler();
    EXPECT_EQ(p->Showing, PhotoPicker::View::Folders);
    EXPECT_TRUE(p->isOpen());
    kiwabi::Kiwabi::BackButtonHandler();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result);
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

// A file dropped onto the window while the picker shows is the pick, from any folder. One
// that cannot be opened (no picture, or beyond the decoders' memory bounds) leaves the
// picker open with a message saying which.
TEST_F(PhotoPickerTest, ADroppedFileIsThePickAndARefusedOneSaysWhy) {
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
    auto huge = storage / "huge.png";
    auto png = *platform::codec::Png::encode(phototest::quadrants(8, 8));
    png[16] = 0, png[17] = 0, png[18] = 0x9C, png[19] = 0x40; // claims 40000 wide
    phototest::write(huge, png);
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    const std::pair<fs::path, const char*> refused[] = {{letter, "PhotoPickerCannotOpen"},
                                                        {huge, "PhotoPickerTooLarge"}};
    for (auto& [file, key] : refused) {
        SCOPED_TRACE(file.filename().string());
        platform::camera::FileDrop::inject(file.string());
        ASSERT_TRUE(waitFor([&] { return p->Message != nullptr; }));
        EXPECT_TRUE(p->isOpen());
        EXPECT_FALSE(answered);
        auto line = std::dynamic_pointer_cast<glim::GlimImage>(p->Message->Children.back());
        ASSERT_TRUE(line);
        platform::vector::TextFormat f("Arial", 26, 0xFFFFFF, true);
        EXPECT_EQ(line->width(), glim::GlimImage::fromText(zuvo::L[key], f, true)->width());
        frames(1);
        shot(std::string("picker-refused-") + key);
        p->showAll(); // a view change takes the message away
        EXPECT_FALSE(p->Message);
    }
    p->cancel();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result);

    // Without a picker a drop does nothing.
    platform::camera::FileDrop::inject(elsewhere.string());
    frames(3);
    EXPECT_FALSE(ImageCapture::isCapturing());
}

// Only cells near the view exist and the thumbnail cache keeps to its capacity: scrolling to
// the end of many photos shows the last ones and lets the first cells go.
TEST_F(PhotoPickerTest, CellsFollowTheViewAndTheCacheStaysBounded) {
    for (int i = 0; i < 400; ++i) addPhoto("p" + std::to_string(1000 + i) + ".jpg", i, 24, 18);
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->WalkDone; }));
    ASSERT_EQ(p->itemCount(), 400);
    ASSERT_TRUE(waitFor([&] { return p->Cells.count(0) && p->Cells.at(0).Thumbnail; }));
    EXPECT_LT(p->Cells.size(), 60u);
    EXPECT_FALSE(p->Cells.count(399));

    std::size_t mostCells = 0, mostCached = 0;
    for (int step = 0; step <= 20; ++step) {
        p->Grid->scrollTo(0, p->Grid->ContentHeight * step / 20.0);
        frames(1);
        waitFor([&] { return p->thumbnailsShown() == int(p->Cells.size()); });
        mostCells = std::max(mostCells, p->Cells.size());
        mostCached = std::max(mostCached, p->cachedThumbnails());
    }
    EXPECT_LE(mostCells, 80u);
    EXPECT_LE(mostCached, p->cacheCapacity());
    ASSERT_TRUE(p->Cells.count(399));
    EXPECT_TRUE(p->Cells.at(399).Thumbnail);
    EXPECT_FALSE(p->Cells.count(0));
    // A tap on a photo after scrolling picks that photo.
    auto [x, y] = centre(p->Cells.at(398).Button);
    tap(x, y);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->width(), 24);
}

TEST_F(PhotoPickerTest, AnEmptyFolderSaysSo) {
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->WalkDone; }));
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
    for (const char* locale : {"en-US", "es", "fr", "de", "pt-BR", "it"}) {
        SCOPED_TRACE(locale);
        zuvo::Localize::reset();
        zuvo::Localize::init(locale, {});
        zuvo::Localize::addStringsFile(std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json");
        start();
        auto p = picker();
        ASSERT_TRUE(p);
        ASSERT_TRUE(waitFor([&] { return p->WalkDone; }));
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
        if (std::string(locale) != "en-US")
            EXPECT_NE(title->width(), english->width()) << "the title is not the English one";
        else
            EXPECT_EQ(title->width(), english->width());
        p->cancel();
        frames(2);
    }
}

// Where no portal answers (here: a session bus that is not there) there is no "Other folder…".
TEST_F(PhotoPickerTest, WithoutAPortalThereIsNoOtherFolder) {
    const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = was ? was : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kiwabi-test-bus", 1);
    platform::camera::FolderPortal::forget();
    bool answered = false, available = true;
    platform::camera::FolderPortal::probe([&](bool a) {
        answered = true;
        available = a;
    });
    addPhoto("a.jpg", 1);
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return answered && p->WalkDone; }));
    frames(2);
    EXPECT_FALSE(available);
    EXPECT_FALSE(p->PortalAvailable);
    EXPECT_FALSE(p->OtherTab);
    EXPECT_TRUE(p->AllTab && p->FoldersTab);
    if (was)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A thumbnail's page keeps no copy of its pixels: after a context loss each is made again from
// its file and the grid looks as it did.
TEST_F(PhotoPickerTest, ThumbnailsComeBackAfterAContextLoss) {
    addPhoto("a.jpg", 1, 120, 90);
    addPhoto("b.jpg", 2, 90, 120);
    start();
    auto p = picker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return p->WalkDone && p->thumbnailsShown() == 2; }));
    frames(2);
    auto before = stage->screenCapture();
    auto page = p->Cells.at(0).Thumbnail->texture()->Page;
    ASSERT_TRUE(page && page->Bindings[0] && page->Bindings[0]->MyTexture);
    auto texture = page->Bindings[0]->MyTexture;
    stage->loseContext();
    loop.runPending();
    frames(2);
    ASSERT_TRUE(page->Bindings[0] && page->Bindings[0]->MyTexture);
    EXPECT_NE(page->Bindings[0]->MyTexture, texture) << "uploaded again";
    auto after = stage->screenCapture();
    ASSERT_EQ(before.width(), after.width());
    int differ = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) differ += before.row(y)[x] != after.row(y)[x];
    EXPECT_EQ(differ, 0);
}
