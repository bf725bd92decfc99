// SPDX-License-Identifier: GPL-3.0-or-later
// The image outliner on a real stage: the working copy of the photo, drawing and closing the
// outline, the cut-out, and what OK, Try again and Back leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/lines/GlimLine.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "platform/codec/JpegXr.h"
#include "zuvo/Console.h"
#include "zuvo/strings/Localize.h"

using kiwabi::ImageOutliner;
namespace fs = std::filesystem;

namespace {

class ImageOutlinerTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        zuvo::Console::LogHook = [this](int, const std::string& text) { log.push_back(text); };
        collection = kiwabi::CollectionDB::makeNewCollection();
    }
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        if (ImageOutliner::Singleton) ImageOutliner::Singleton->removeFromParent();
        ImageOutliner::Singleton.reset();
        ImageOutliner::OpenCollectionEditor = nullptr;
        FrameFixture::TearDown();
    }
    // A photo of a dark green field with a yellow block standing in it.
    static std::shared_ptr<platform::Bitmap> photo(int w, int h) {
        auto b = std::make_shared<platform::Bitmap>(w, h, false, 0xFF204020);
        b->fillRect(w * 2 / 5, h / 5, w / 5, h * 3 / 5, 0xFFFFD020);
        return b;
    }
    ImageOutliner& open(int w = 800, int h = 600) {
        ImageOutliner::show(photo(w, h), collection);
        EXPECT_TRUE(ImageOutliner::Singleton);
        frames(2);
        return *ImageOutliner::Singleton;
    }
    // A stroke through points given relative to the photo's top-left on screen.
    static void stroke(ImageOutliner& o, const std::vector<std::pair<double, double>>& points) {
        for (auto [x, y] : points) o.move(o.Picture->x() + x, o.Picture->y() + y);
    }
    // A closed loop round a rectangle of the photo (screen units relative to the photo).
    static std::vector<std::pair<double, double>> loop(double l, double t, double r, double b, int perSide = 20) {
        std::vector<std::pair<double, double>> p;
        for (int i = 0; i < perSide; ++i) p.push_back({l + (r - l) * i / perSide, t});
        for (int i = 0; i < perSide; ++i) p.push_back({r, t + (b - t) * i / perSide});
        for (int i = 0; i < perSide; ++i) p.push_back({r - (r - l) * i / perSide, b});
        for (int i = 0; i < perSide; ++i) p.push_back({l, b - (b - t) * i / perSide});
        p.push_back({l + 1, t});
        return p;
    }
    // Texture pages on the stage besides the app's own atlas pages (bound on first use, kept).
    std::size_t ownPages() const {
        std::size_t n = 0;
        for (auto& [page, weak] : stage->AllTextures) {
            bool atlas = false;
            for (auto& p : kiwabi::Images::Pages) atlas |= p.get() == page;
            n += !atlas && !weak.expired();
        }
        return n;
    }
    void tapObject(const std::shared_ptr<glim::GlimObject>& o) {
        auto [x, y] = centre(o);
        tap(x, y);
    }
    std::shared_ptr<kiwabi::Collection> collection;
    std::vector<std::string> log;
};

} // namespace

TEST_F(ImageOutlinerTest, TheWorkingPhotoIsAtMost2048InAPowerOfTwoBlackBitmap) {
    struct Case {
        int W, H, Width, Height, BitmapW, BitmapH;
    };
    const Case cases[] = {{3264, 2448, 2048, 1536, 2048, 2048},
                          {1000, 600, 1000, 600, 1024, 1024},
                          {2448, 3264, 1536, 2048, 2048, 2048},
                          {4000, 3000, 2048, 1536, 2048, 2048},
                          {300, 700, 300, 700, 512, 1024}};
    for (auto& c : cases) {
        auto w = ImageOutliner::prepare(*photo(c.W, c.H));
        EXPECT_EQ(w.Width, c.Width) << c.W << "x" << c.H;
        EXPECT_EQ(w.Height, c.Height) << c.W << "x" << c.H;
        EXPECT_EQ(w.Bitmap->width(), c.BitmapW) << c.W << "x" << c.H;
        EXPECT_EQ(w.Bitmap->height(), c.BitmapH) << c.W << "x" << c.H;
        EXPECT_FALSE(w.Bitmap->transparent());
        // Black beyond the photo, the photo in the top-left corner.
        EXPECT_EQ(w.Bitmap->getPixel(c.BitmapW - 1, c.BitmapH - 1) & 0xFFFFFF,
                  c.BitmapW == c.Width && c.BitmapH == c.Height ? 0x204020u : 0u);
        EXPECT_EQ(w.Bitmap->getPixel(1, 1), 0xFF204020u);
    }
    // Unscaled, the pixels are the photo's own.
    auto small = photo(1000, 600);
    auto w = ImageOutliner::prepare(*small);
    EXPECT_EQ(w.Bitmap->getPixel(500, 300), small->getPixel(500, 300));

    // On screen the longer side is 700 units, centred across, 150 from the top.
    ImageOutliner::show(photo(3264, 2448), collection);
    auto& o = *ImageOutliner::Singleton;
    EXPECT_DOUBLE_EQ(o.PicScaledWidth, 700);
    EXPECT_DOUBLE_EQ(o.PicScaledHeight, 525);
    EXPECT_DOUBLE_EQ(o.Picture->x(), 34);
    EXPECT_DOUBLE_EQ(o.Picture->y(), 150);
    // The device's back key is kept and does nothing (the app stays, and so does the outliner).
    ASSERT_TRUE(kiwabi::Kiwabi::BackButtonHandler);
    kiwabi::Kiwabi::BackButtonHandler();
    EXPECT_TRUE(ImageOutliner::Singleton);
    EXPECT_FALSE(platform::Loop::main().quitting());
    shot("outliner-open");
}

// The outline closes when the finger, having left the circle round the start, comes back into
// it (its edge included); the closing point is not added.
TEST_F(ImageOutlinerTest, TheClosingRule) {
    const double r = ImageOutliner::NearnessThreshold; // ScreenSizeFactor is 1 here
    struct Case {
        const char* What;
        std::vector<std::pair<double, double>> Points;
        bool Closes;
        unsigned Added;
    };
    const Case cases[] = {
        {"never leaves the circle", {{200, 200}, {210, 200}, {215, 200}, {200, 210}, {201, 200}}, false, 5},
        {"back to exactly the threshold",
         {{200, 200}, {200 + r + 1, 200}, {260, 260}, {200, 260}, {200, 200 + r}},
         true,
         4},
        {"back to just beyond it", {{200, 200}, {260, 200}, {260, 260}, {200, 260}, {200, 200 + r + 0.01}}, false, 5},
        {"near the start before leaving does not close", {{200, 200}, {205, 205}, {260, 200}, {203, 203}}, true, 3},
    };
    for (auto& c : cases) {
        auto& o = open();
        stroke(o, c.Points);
        EXPECT_EQ(o.Done, c.Closes) << c.What;
        EXPECT_EQ(o.Outline->numPoints(), c.Added) << c.What;
        if (!c.Closes) EXPECT_EQ(o.CurrPath.size(), c.Added) << c.What;
        ImageOutliner::Singleton->backClicked();
        frames(1);
        ASSERT_FALSE(ImageOutliner::Singleton) << c.What;
    }
}

// Presses and drags on the panel round the photo, or beyond it, draw nothing; a repeated point
// is refused and logged; lifting the finger does not end the stroke.
TEST_F(ImageOutlinerTest, TouchesOutsideThePhotoAddNothing) {
    auto& o = open(800, 600);
    const double top = o.Picture->y(), bottom = top + o.PicScaledHeight;
    const std::pair<double, double> outside[] = {{30, 160}, {384, 120}, {384, bottom + 40}, {384, bottom}, {740, 300}};
    for (auto [x, y] : outside) {
        press(x, y);
        frames(1);
        release(x, y);
        frames(1);
    }
    EXPECT_EQ(o.Outline->numPoints(), 0u);
    EXPECT_TRUE(o.CurrPath.empty());
    EXPECT_TRUE(o.FirstPoint);

    press(200, 300);
    frames(1);
    glim::GlimTouchInput::move(*stage, 300, 300);
    frames(1);
    release(300, 300);
    frames(1);
    press(300, 300); // the same point again
    frames(1);
    release(300, 300);
    frames(1);
    press(300, 400); // a new touch carries the stroke on
    frames(1);
    release(300, 400);
    frames(1);
    EXPECT_EQ(o.Outline->numPoints(), 3u);
    ASSERT_EQ(o.CurrPath.size(), 3u);
    EXPECT_EQ(o.CurrPath[0].op, platform::vector::PathCommand::Op::Move);
    EXPECT_NEAR(o.CurrPath[2].x1, (300 - o.Picture->x()) / o.PicScale, 1e-9);
    EXPECT_NE(std::find(log.begin(), log.end(), "Point not added to outline!"), log.end());
}

// A tall, narrow outline fills the picture's height (506 pixels, 3 left at each end) and sits
// in the middle across, transparent to its left and right.
TEST_F(ImageOutlinerTest, ATallNarrowOutlineGivesACutOut506HighCentredAcross) {
    auto& o = open(800, 600);
    // Round the yellow block: x 320…480, y 120…480 of the photo, i.e. ×0.875 on screen.
    stroke(o, loop(260, 105, 440, 420));
    ASSERT_TRUE(o.Done);
    ASSERT_TRUE(o.FinalImage);
    auto& f = *o.FinalImage;
    EXPECT_EQ(f.width(), 512);
    EXPECT_TRUE(f.transparent());
    int top = 512, bottom = -1, left = 512, right = -1;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if ((f.getPixel(x, y) >> 24) > 128) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    EXPECT_NEAR(top, 3, 1);
    EXPECT_NEAR(bottom, 508, 1);
    const double width = 506.0 * (440 - 260) / (420 - 105);
    EXPECT_NEAR(right - left + 1, width, 2);
    EXPECT_NEAR((left + right + 1) / 2.0, 256, 1.5);
    EXPECT_EQ(f.getPixel(20, 256), 0u);
    EXPECT_EQ(f.getPixel(490, 256), 0u);
    // Inside: the photo's own colours (the block, and the field round it).
    EXPECT_EQ(f.getPixel(256, 256), 0xFFFFD020u);
    EXPECT_EQ(f.getPixel(left + 4, 256), 0xFF204020u);
    // The cut-out is shown, 680 wide at (49, 150); the photo, outline and headline are hidden.
    ASSERT_TRUE(o.ClippedPicture);
    auto b = o.ClippedPicture->getBounds(o.ClippedPicture->stage());
    EXPECT_NEAR(b->width, 680, 0.5);
    EXPECT_FALSE(o.Picture->visible);
    EXPECT_FALSE(o.Outline->visible);
    EXPECT_FALSE(o.HeadlineText->visible);
    EXPECT_TRUE(o.OKButton->visible);
    EXPECT_TRUE(o.TryAgainButton->visible);
    frames(1);
    shot("outliner-cutout");
}

// OK stores the cut-out as the collection's next item: a JPEG XR file with its pixels and an
// entry in the manifest; the outliner and all it made are gone.
TEST_F(ImageOutlinerTest, OKWritesTheCutOutAsANewItem) {
    const auto pagesBefore = ownPages();
    std::shared_ptr<kiwabi::Collection> reopened;
    ImageOutliner::OpenCollectionEditor = [&](const std::shared_ptr<kiwabi::Collection>& c, const auto&) {
        reopened = c;
    };
    auto& o = open(1000, 700);
    stroke(o, loop(250, 100, 450, 400));
    ASSERT_TRUE(o.Done);
    auto cut = *o.FinalImage;
    std::weak_ptr<ImageOutliner> gone = ImageOutliner::Singleton;
    frames(1);
    tap(centre(o.OKButton).first, centre(o.OKButton).second);
    frames(2);
    EXPECT_FALSE(ImageOutliner::Singleton);
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(reopened, collection);
    ASSERT_EQ(collection->Items.size(), 1u);
    auto item = collection->Items[0];
    EXPECT_EQ(item->ID, "1");
    auto bytes = platform::Files::readBytes(item->userImageFile());
    ASSERT_TRUE(bytes);
    auto decoded = platform::codec::JpegXr::decode(bytes->data(), bytes->size());
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width(), 512);
    ASSERT_EQ(decoded->height(), 512);
    for (int y = 0; y < 512; y += 7)
        for (int x = 0; x < 512; x += 7) {
            const auto want = cut.getPremultiplied(x, y), got = decoded->getPremultiplied(x, y);
            for (int s : {24, 16, 8, 0})
                ASSERT_NEAR(int((got >> s) & 0xFF), int((want >> s) & 0xFF), 2) << x << "," << y;
        }
    auto manifest = platform::Files::readText(kiwabi::CollectionDB::manifestFile());
    ASSERT_TRUE(manifest);
    EXPECT_NE(manifest->find("<item id=\"1\""), std::string::npos) << *manifest;
    // No temporary file is left beside the picture.
    int files = 0;
    for (auto& e : fs::directory_iterator(collection->UserDir)) {
        ++files;
        EXPECT_EQ(e.path().filename(), "1.jxr");
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(ownPages(), pagesBefore);
}

// A picture that cannot be written, or whose manifest entry cannot, leaves nothing behind,
// tells the parent, and keeps the cut-out for another try.
TEST_F(ImageOutlinerTest, APictureThatCannotBeSavedKeepsTheCutOutAndSaysSo) {
    const fs::path manifestFile = kiwabi::CollectionDB::manifestFile();
    const std::string manifestBefore = platform::Files::readText(manifestFile).valueOr("?");
    struct Fault {
        const char* name;
        std::function<void()> make, mend;
    } faults[] = {
        {"a file where the folder should be",
         [&] {
             fs::remove_all(collection->UserDir);
             std::ofstream(collection->UserDir) << "a file where the folder should be";
         },
         [&] { fs::remove(collection->UserDir); }},
        {"a manifest that cannot be replaced",
         [&] {
             fs::remove(manifestFile);
             fs::create_directories(manifestFile / "in the way");
         },
         [&] {
             fs::remove_all(manifestFile);
             ASSERT_TRUE(platform::Files::writeText(manifestFile, manifestBefore));
         }},
    };
    auto& o = open();
    stroke(o, loop(100, 100, 300, 300));
    ASSERT_TRUE(o.Done);
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        fault.make();
        o.okClicked();
        EXPECT_TRUE(ImageOutliner::Singleton);
        EXPECT_TRUE(o.FinalImage);
        EXPECT_TRUE(o.OKButton->visible) << "the parent can try again";
        EXPECT_TRUE(collection->Items.empty());
        EXPECT_FALSE(fs::exists(collection->UserDir / "1.jxr"));
        auto message = std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(stage->findChild("ConfirmDialog"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->Message, zuvo::L["PictureNotSaved"]);
        frames(1);
        tap(centre(message->ConfirmButton).first, centre(message->ConfirmButton).second);
        frames(1);
        EXPECT_FALSE(stage->findChild("ConfirmDialog"));
        fault.mend();
    }
    EXPECT_EQ(platform::Files::readText(manifestFile).valueOr("gone"), manifestBefore);
    // Once the fault is mended, OK stores it under the first number.
    o.okClicked();
    EXPECT_FALSE(ImageOutliner::Singleton);
    ASSERT_EQ(collection->Items.size(), 1u);
    EXPECT_EQ(collection->Items[0]->ID, "1");
    EXPECT_TRUE(fs::exists(collection->Items[0]->userImageFile()));
}

TEST_F(ImageOutlinerTest, TryAgainStartsOverAndBackAddsNothing) {
    int reopened = 0;
    ImageOutliner::OpenCollectionEditor = [&](const std::shared_ptr<kiwabi::Collection>&, const auto&) { ++reopened; };
    auto& o = open();
    stroke(o, loop(100, 100, 300, 300));
    ASSERT_TRUE(o.Done);
    frames(1);
    tap(centre(o.TryAgainButton).first, centre(o.TryAgainButton).second);
    EXPECT_FALSE(o.Done);
    EXPECT_TRUE(o.FirstPoint);
    EXPECT_FALSE(o.LeftThresholdArea);
    EXPECT_EQ(o.Outline->numPoints(), 0u);
    EXPECT_TRUE(o.CurrPath.empty());
    EXPECT_FALSE(o.FinalImage);
    EXPECT_FALSE(o.ClippedPicture);
    EXPECT_TRUE(o.Picture->visible);
    EXPECT_FALSE(o.OKButton->visible);
    // Drawing again works from scratch.
    stroke(o, loop(120, 120, 200, 260));
    EXPECT_TRUE(o.Done);
    frames(1);
    tap(centre(o.BackButton).first, centre(o.BackButton).second);
    EXPECT_FALSE(ImageOutliner::Singleton);
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(collection->Items.empty());
    EXPECT_TRUE(fs::is_empty(collection->UserDir));
}

TEST_F(ImageOutlinerTest, OnlyOneOutlinerAndNoBackButtonDuringTheTutorial) {
    kiwabi::Kiwabi::TutorialActive = [] { return true; };
    auto& o = open();
    EXPECT_FALSE(o.BackButton);
    ImageOutliner::show(photo(100, 100), collection);
    EXPECT_EQ(ImageOutliner::Singleton.get(), &o);
    int outliners = 0;
    for (auto& c : kiwabi::Kiwabi::CenterStage->Children) outliners += dynamic_cast<ImageOutliner*>(c.get()) != nullptr;
    EXPECT_EQ(outliners, 1);
    kiwabi::Kiwabi::TutorialActive = nullptr;
}

TEST_F(ImageOutlinerTest, ACutOutWithAlmostNothingInsideIsRefusedOnScreenAndTheParentDrawsAgain) {
    int reopened = 0;
    ImageOutliner::OpenCollectionEditor = [&](const std::shared_ptr<kiwabi::Collection>&, const auto&) { ++reopened; };
    auto findDialog = [&]() -> std::shared_ptr<kiwabi::ConfirmDialog> {
        for (int i = stage->numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(stage->getChildAt(i))) return d;
        return nullptr;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<std::pair<double, double>> outAndBack, sliver;
    for (int i = 0; i <= 20; ++i) outAndBack.push_back({100 + 10.0 * i, 200});
    for (int i = 20; i >= 0; --i) outAndBack.push_back({100 + 10.0 * i, 200.5});
    // A long thin loop: 300 wide, 2 high, fitted into 506 x 3 of the 512 x 512 picture.
    sliver = loop(100, 200, 400, 202);
    for (const Case& c : {Case{"out along a line and back", outAndBack}, Case{"a sliver", sliver}}) {
        SCOPED_TRACE(c.what);
        auto& o = open();
        log.clear();
        stroke(o, c.points);
        auto dialog = findDialog();
        ASSERT_TRUE(dialog) << "the refusal is said on screen";
        EXPECT_EQ(dialog->Message, zuvo::L["EmptyOutline"]);
        EXPECT_FALSE(dialog->CancelButton) << "a message, with OK alone";
        EXPECT_FALSE(o.FinalImage);
        EXPECT_FALSE(o.OKButton->visible) << "nothing to keep";
        EXPECT_TRUE(o.Outline->visible) << "the outline stays in sight under the message";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [](auto& l) { return l.rfind("Outline encloses almost nothing", 0) == 0; }));
        // Touches go to the message, not to the outliner below it.
        const auto points = o.Outline->numPoints();
        tap(384, 900);
        EXPECT_EQ(o.Outline->numPoints(), points);
        tapObject(dialog->ConfirmButton);
        EXPECT_FALSE(dialog->parent());
        EXPECT_FALSE(o.Done);
        EXPECT_EQ(o.Outline->numPoints(), 0u) << "the parent draws again";
        stroke(o, loop(100, 100, 300, 300));
        EXPECT_TRUE(o.Done);
        ASSERT_TRUE(o.FinalImage);
        EXPECT_GT(ImageOutliner::opaqueShare(*o.FinalImage), 0.5);
        o.backClicked();
    }
    EXPECT_EQ(reopened, 2);
    EXPECT_TRUE(collection->Items.empty()) << "no invisible picture is stored";
}

TEST(OpaqueShare, CountsThePixelsAtLeastHalfOpaque) {
    struct Case {
        int opaque;         // pixels drawn of 100 x 100
        std::uint32_t argb; // what they are drawn in
        double share;
    };
    for (const Case& c : {Case{0, 0xFF000000, 0}, Case{99, 0xFFFFFFFF, 0.0099}, Case{100, 0x80808080, 0.01},
                          Case{100, 0x7F7F7F7F, 0}, Case{10000, 0xFF102030, 1}}) {
        platform::Bitmap b(100, 100, true, 0x00000000);
        for (int i = 0; i < c.opaque; ++i) b.row(i / 100)[i % 100] = c.argb;
        EXPECT_DOUBLE_EQ(ImageOutliner::opaqueShare(b), c.share) << c.opaque << " of " << std::hex << c.argb;
    }
}
