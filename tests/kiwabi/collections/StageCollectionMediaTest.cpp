// SPDX-License-Identifier: GPL-3.0-or-later
// Collections loaded for real: pictures uploaded to a stage on Mesa's software renderer,
// spoken names as dynamic sounds, built-in drawings from their SVG files.
#include <cairo.h>

#include "StageFixture.h"
#include "CollectionsTestSupport.h"
#include "kiwabi/collections/StageCollectionMedia.h"
#include "kiwabi/outline/BitmapTracer.h"
#include "platform/vector/Draw.h"
#include "zuvo/sound/DynamicSound.h"

using namespace collections_test;
using platform::Files;

namespace {

class StageMedia : public glimtest::StageFixture {
protected:
    void SetUp() override {
        // The stage has to exist before the media below is made on it.
        open(256, 256);
        zuvo::Console::DebugOutput = [](const std::string&) {};
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            if (level == 2) errors.push_back(text);
        };
        zuvo::Vorbis::reset();
        ASSERT_GT(zuvo::Vorbis::init(), 0);
        CollectionDB::Setup s;
        s.AppFolder = KIWABI_SOURCE_DIR;
        s.StorageFolder = storage.path;
        s.IsSwitchedOff = [](const std::string&) { return false; };
        s.ForgetSwitchedOff = [](const std::string&) {};
        s.Media = std::make_shared<kiwabi::StageCollectionMedia>(stage);
        // Kept for TearDown, which sets up the database once more with the same folders but other
        // media.
        setup = s;
        CollectionDB::init(setup);
    }
    void TearDown() override {
        // The pictures are given back while the stage still exists; after that the database's hold
        // on the media is replaced, and the stage goes last.
        Collection::unloadCurrent();
        setup.Media = std::make_shared<kiwabi::CollectionMedia>(); // let go of the stage
        CollectionDB::init(setup);
        zuvo::Vorbis::reset();
        zuvo::Console::DebugOutput = nullptr;
        StageFixture::TearDown();
    }
    // Follows the way from a texture to its page, to the page's binding for this stage and to the
    // uploaded texture; a gap at any step means not bound.
    static bool bound(const std::shared_ptr<glim::GlimTexture>& t, const glim::GlimStage& stage) {
        return t && t->Page && t->Page->Bindings[stage.StageID] && t->Page->Bindings[stage.StageID]->MyTexture;
    }
    // A PNG of a red disc: what the image decoder reads, whatever the file is called.
    static void writeDiscPng(const fs::path& file) {
        platform::Bitmap b(512, 512);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                if ((x - 256) * (x - 256) + (y - 256) * (y - 256) < 200 * 200) b.setPixel(x, y, 0xFFFF0000);
        cairo_surface_t* s = b.cairoSurface();
        ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
    }

    TempDir storage;
    CollectionDB::Setup setup;
    std::vector<std::string> errors;
};

} // namespace

TEST_F(StageMedia, BuiltinCollectionLoadsOntoTheStage) {
    auto animals = CollectionDB::getCollection("animals");
    int calls = 0;
    animals->load([&](const std::shared_ptr<Collection>& c, bool ok) {
        ++calls;
        EXPECT_TRUE(ok);
    });
    // The uploads report through the event loop, so the callback is counted only after it has run.
    settle();
    ASSERT_EQ(calls, 1);
    for (const auto& item : animals->Items) {
        ASSERT_TRUE(item->Image) << item->ID;
        EXPECT_EQ(item->Image->Width, 256u); // 512 source pixels at density 2
        EXPECT_EQ(item->Image->Height, 256u);
        EXPECT_TRUE(bound(item->Image, *stage)) << item->ID;
    }
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The elephant drawn on the stage: grey in the middle, the background at the corner.
    stage->setBackgroundColor(0x000000);
    auto elephant = std::make_shared<glim::GlimImage>(animals->Items[3]->Image);
    stage->addChild(elephant);
    auto shot = capture();
    EXPECT_NE(pixel(shot, 128, 128) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel(shot, 2, 2), 0xFF000000u);
    stage->removeChildren();

    // Loading another collection releases every page of this one.
    auto held = animals->Items[0]->Image;
    // A load may be started without a callback.
    CollectionDB::getCollection("numbers")->load(nullptr);
    settle();
    EXPECT_FALSE(animals->Items[0]->Image);
    EXPECT_FALSE(held->Page->Bindings[stage->StageID]);
    EXPECT_TRUE(bound(CollectionDB::getCollection("numbers")->Items[0]->Image, *stage));
}

TEST_F(StageMedia, BuiltinDrawingsFillTheItemSquare) {
    auto apple = CollectionDB::getCollection("fruit")->Items[0];
    std::shared_ptr<platform::vector::Node> picture;
    apple->getDisplayObject([&](auto p) { picture = p; });
    ASSERT_TRUE(picture); // at once
    platform::Bitmap drawn(512, 512);
    platform::vector::draw(*picture, drawn);
    // The top byte is the alpha: nearly opaque inside the apple, while the corner is fully
    // transparent.
    EXPECT_GT(drawn.getPixel(256, 300) >> 24, 0xF0u);
    EXPECT_EQ(drawn.getPixel(5, 5), 0u); // the margin stays clear
    auto outline = kiwabi::BitmapTracer::findOutline(*picture, 8);
    ASSERT_TRUE(outline);
    // The outline is a flat list of x, y, x, y, so more than 40 numbers are more than 20 points.
    EXPECT_GT(outline->size(), 40u);

    // Every call gives a new instance.
    std::shared_ptr<platform::vector::Node> again;
    apple->getDisplayObject([&](auto p) { again = p; });
    // The first picture is still held, so a new one cannot have been given its address again.
    EXPECT_NE(again, picture);
}

TEST_F(StageMedia, ParentsPhotoLoadsLaterAndAnEarlyUnloadStillReports) {
    auto mine = CollectionDB::makeNewCollection();
    // Adding needs some bytes; the single one given here is replaced by a real image before the
    // first load.
    auto item = mine->addItem({0});
    ASSERT_TRUE(item);
    writeDiscPng(item->userImageFile());
    std::vector<bool> itemReports;
    int collectionReports = 0;
    mine->load([&](auto, bool) { ++collectionReports; });
    EXPECT_EQ(collectionReports, 0); // the file is decoded after this event

    settle();
    EXPECT_EQ(collectionReports, 1);
    EXPECT_TRUE(bound(item->Image, *stage));

    Collection::unloadCurrent();
    item->load([&](auto, bool ok) { itemReports.push_back(ok); });
    item->unload(); // before its pixels came
    settle();
    // Exactly one report, and a false one: a caller waiting for the item is neither left hanging
    // nor told of a success.
    EXPECT_EQ(itemReports, std::vector<bool>{false});

    std::shared_ptr<platform::vector::Node> picture;
    int pictures = 0;
    item->getDisplayObject([&](auto p) {
        ++pictures;
        picture = p;
    });
    settle();
    ASSERT_EQ(pictures, 1);
    ASSERT_TRUE(picture);
    auto outline = kiwabi::BitmapTracer::findOutline(*picture, 8);
    ASSERT_TRUE(outline);
    EXPECT_NEAR(outline->at(0), 57, 1.5); // the disc's leftmost column, to a cell
    const double x = outline->at(0);
    // With x = 57 this is 256 - sqrt(40000 - 39601), about 236: the topmost row the disc reaches
    // in that column.
    EXPECT_NEAR(outline->at(1), 256 - std::sqrt(200.0 * 200 - (256 - x) * (256 - x)), 2); // its top there
}

TEST_F(StageMedia, RecordingsAreDynamicSoundsAndSaveTheirData) {
    auto bus = CollectionDB::getCollection("vehicles")->Items[3];
    auto pcm = std::make_shared<zuvo::ByteArray>(tone(4000));
    bus->Recording = CollectionDB::media().makeSound(pcm, bus->ID);
    // The type matters because saving and the editor need the samples, which getData() gives.
    ASSERT_TRUE(std::dynamic_pointer_cast<zuvo::DynamicSound>(bus->Recording));
    bus->IsUserRecording = true;
    bus->saveUserSound();
    // Drops the sound in memory, so what loadSound() brings back has come through the encoded
    // file.
    bus->unload();
    bus->loadSound();
    ASSERT_TRUE(bus->IsUserRecording);
    auto back = std::dynamic_pointer_cast<zuvo::DynamicSound>(bus->Recording);
    ASSERT_TRUE(back);
    // 4000 frames, or 32000 bytes, before and after; only the length is compared, as the encoding
    // changes the samples.
    EXPECT_EQ(back->getData()->length(), pcm->length());
}
