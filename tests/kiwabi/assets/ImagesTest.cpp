// SPDX-License-Identifier: GPL-3.0-or-later
// The Images registry made from the real sheets: every member cut from its page at the size
// its layout uses, the background as tall as the screen, the sheets' texts drawn in the
// user's language each time a page is drawn, and a missing sheet logged, not fatal.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/Images.h"
#include "platform/Files.h"
#include "platform/vector/Group.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/strings/Localize.h"

using glim::GlimTexture;
using kiwabi::ImageTable;
using kiwabi::Images;
using platform::Files;

namespace {

// Builds the Images registry under controlled settings and checks what it holds. The fixture
// points the app folder at the source tree, fixes the screen density and gathers logged errors;
// each test then calls Images::init and reads the static pages and members it filled. The language
// test also draws sheets and pages again under a second locale, comparing both field strings and
// pixels. Registry, locale, console hooks and app folder are shared by the whole process, so
// settings must be in place before init and be put back afterwards.
const std::string SOURCE = KIWABI_SOURCE_DIR;

// A failed ASSERT in here leaves this helper, not the test that called it. When the caller is
// SetUp, gtest skips the test body after such a failure.
void useLocale(const std::string& locale) {
    zuvo::Localize::reset();
    zuvo::Localize::init(locale, {});
    ASSERT_TRUE(zuvo::Localize::addStringsFile(SOURCE + "/assets/strings.json"));
    std::string lower = locale;
    // ChosenLocale is expected in lower case, so "en-US" is compared as "en-us". The cast is
    // needed because tolower is undefined for a negative char.
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(zuvo::Localize::ChosenLocale, lower);
}

// The page's pixels as the page makes them for its upload.
std::shared_ptr<platform::Bitmap> pagePixels(const glim::GlimTexturePage& page) {
    // Filled by the callback, which has to run before the call returns because this local is read
    // straight afterwards. If it has not run, the result is null, which the callers assert
    // against.
    std::shared_ptr<platform::Bitmap> out;
    glim::GlimUtils::anythingToTextureBitmap(page.TextureSource_, page.SourceBounds, true, page.PixelScalar,
                                            [&](std::shared_ptr<platform::Bitmap> b) { out = std::move(b); });
    return out;
}

// How many pixels of the texture's rectangle differ between two drawings of its page.
int changedPixels(const platform::Bitmap& a, const platform::Bitmap& b, const GlimTexture& t) {
    // Both bitmaps must share the layout t was cut from, since one rectangle indexes both. Each
    // differing pixel adds 1, so the result lies between 0 and PixelWidth * PixelHeight.
    int n = 0;
    for (int y = t.PixelY; y < t.PixelY + t.PixelHeight; ++y)
        for (int x = t.PixelX; x < t.PixelX + t.PixelWidth; ++x) n += a.getPixel(x, y) != b.getPixel(x, y);
    return n;
}

std::string fieldText(platform::vector::Group& sheet, const char* part, const char* field) {
    auto g = sheet.childAs<platform::vector::Group>(part);
    auto f = g ? g->childAs<platform::vector::TextField>(field) : nullptr;
    return f ? f->text() : "<none>";
}

class ImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedAppFolder = Files::appFolder();
        Files::setAppFolder(SOURCE);
        // Set again for every test, because the background test changes this global and TearDown
        // leaves it alone.
        glim::GlimUtils::ScreenPixelDensity = 1;
        zuvo::Console::DebugOutput = [](const std::string&) {};
        // Installed before the strings are loaded, so a level 2 message from that step is
        // collected too. The lambda holds this, so TearDown must remove it before the fixture
        // object is destroyed.
        zuvo::Console::LogHook = [this](int level, const std::string& t) {
            if (level == 2) errors.push_back(t);
        };
        useLocale("en-US");
    }
    void TearDown() override {
        Files::setAppFolder(savedAppFolder);
        zuvo::Localize::reset();
        zuvo::Console::DebugOutput = nullptr;
        zuvo::Console::LogHook = nullptr;
    }
    std::filesystem::path savedAppFolder;
    std::vector<std::string> errors;
};

TEST_F(ImagesTest, EveryMemberIsCutFromItsPageAtTheSizeItsLayoutUses) {
    Images::init(1);
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (int s = 0; s < ImageTable::SHEETS; ++s) ASSERT_TRUE(Images::Pages[s]) << "page " << s + 1;
    for (const auto& e : ImageTable::entries()) {
        SCOPED_TRACE(std::string(e.Member));
        auto t = Images::byName(e.Member);
        ASSERT_TRUE(t);
        auto onSheet = Images::Pages[e.Sheet - 1]->find(std::string(e.Part));
        if (e.Member == "Title") {
            // On a page of its own, as small as its pixels, placed as on its sheet's page.
            ASSERT_TRUE(Images::TitlePage);
            EXPECT_EQ(t, Images::TitlePage->find(std::string(e.Part)));
            EXPECT_LT(Images::TitlePage->PixelWidth * Images::TitlePage->PixelHeight,
                      Images::Pages[e.Sheet - 1]->PixelWidth * Images::Pages[e.Sheet - 1]->PixelHeight / 4);
            EXPECT_EQ(t->Width, onSheet->Width);
            EXPECT_EQ(t->Height, onSheet->Height);
            EXPECT_EQ(t->OffsetX, onSheet->OffsetX);
            EXPECT_EQ(t->OffsetY, onSheet->OffsetY);
        } else {
            EXPECT_EQ(t->Page, Images::Pages[e.Sheet - 1].get());
            EXPECT_EQ(t, onSheet);
        }
        EXPECT_GT(t->Width, 4u);
        EXPECT_GT(t->Height, 4u);
    }
    // Cards are 256 square (with the atlas's unit of margin round them).
    for (auto t : {Images::Card, Images::CardBack}) {
        EXPECT_NEAR(t->Width, 257, 2);
        EXPECT_NEAR(t->Height, 257, 2);
        EXPECT_NEAR(t->OffsetX, -1, 1);
    }
    EXPECT_NEAR(Images::Panel->Width, 730, 3);
    // Dots and particle pictures are drawn about their centre.
    for (auto t : {Images::Dot, Images::NextDot, Images::Sparkle, Images::Confetti}) {
        EXPECT_NEAR(t->OffsetX, -int(t->Width) / 2, 2);
        EXPECT_NEAR(t->OffsetY, -int(t->Height) / 2, 2);
    }
    // Every sheet fits one texture without being cut.
    for (const auto& page : Images::Pages) {
        EXPECT_LE(page->SourceBounds.right(), 2048);
        EXPECT_LE(page->SourceBounds.bottom(), 2048);
    }
    EXPECT_EQ(Images::byName("Nothing"), nullptr);
    EXPECT_EQ(Images::BuiltinCollections.size(), 6u);
    EXPECT_EQ(Images::BuiltinCollections.at("fruit").at("cherries")->Name, "cherry");
}

TEST_F(ImagesTest, BackgroundIsAsTallAsTheScreen) {
    // A 768 x 1024 window, and a 9:16 one of 1080 x 1920 (cut by 128 units at each side).
    struct Case {
        double screenDensity, adjust;
        unsigned width, height;
    };
    // The expected sizes are 768 and 1024 divided by adjust: 768 / 0.75 = 1024 and 1024 / 0.75 =
    // 1365.33, taken as 1365. The screen shows 1080 / 1.40625 = 768 units of that width, so (1024
    // - 768) / 2 = 128 are cut at each side. Writing 768.0 avoids an integer division that would
    // give 1.
    for (const Case c : {Case{1, 1, 768, 1024}, Case{1080 / 768.0, 0.75, 1024, 1365}}) {
        glim::GlimUtils::ScreenPixelDensity = c.screenDensity;
        Images::init(c.adjust);
        ASSERT_TRUE(Images::Background);
        EXPECT_EQ(Images::Background->Width, c.width) << c.adjust;
        EXPECT_EQ(Images::Background->Height, c.height) << c.adjust;
        EXPECT_FALSE(Images::Background->Page->SourceTransparent);
        // The products are 2 and 1.5, both exact in binary, so plain equality works here.
        EXPECT_EQ(Images::Background->Page->SourcePixelDensity, 2 * c.adjust);
    }
}

TEST_F(ImagesTest, SheetTextsFollowTheLocaleEachTimeAPageIsDrawn) {
    Images::init(1);
    // drawSheet counts from 1, so sheet 3 is the page at Pages[2] and sheet 2 the one at Pages[1].
    auto en = Images::drawSheet(3);
    ASSERT_TRUE(en);
    EXPECT_EQ(fieldText(*en, "dialog", "BodyText"), "Are you sure you want to delete it?");
    EXPECT_EQ(fieldText(*en, "confirm", "ButtonText"), "OK");
    EXPECT_EQ(fieldText(*en, "retry", "ButtonText"), "Try again");
    auto enToggles = Images::drawSheet(2);
    EXPECT_EQ(fieldText(*enToggles, "OnToggle", "Label"), "On");
    // The English bitmaps must be taken before the locale changes, as drawing a page uses the
    // language of that moment.
    auto enPixels = pagePixels(*Images::Pages[2]);
    auto enToggle = pagePixels(*Images::Pages[1]);
    ASSERT_TRUE(enPixels && enToggle);

    // The same pages drawn again after the language changed: no new init is needed.
    useLocale("es");
    auto es = Images::drawSheet(3);
    EXPECT_EQ(fieldText(*es, "dialog", "BodyText"), "¿Seguro que quieres borrarlo?");
    EXPECT_EQ(fieldText(*es, "cancel", "ButtonText"), "Cancelar");
    EXPECT_EQ(fieldText(*Images::drawSheet(2), "OffToggle", "Label"), "No");
    auto esPixels = pagePixels(*Images::Pages[2]);
    auto esToggle = pagePixels(*Images::Pages[1]);
    ASSERT_TRUE(esPixels && esToggle);
    // The minimum counts shrink with the amount of text in each picture. PlayIcon below is the
    // control: it shares a page with ToggleOn, so its zero shows that the redraw itself alters
    // nothing.
    EXPECT_GT(changedPixels(*enPixels, *esPixels, *Images::ConfirmDialog), 200);
    EXPECT_GT(changedPixels(*enPixels, *esPixels, *Images::CancelButton), 50);
    EXPECT_GT(changedPixels(*enToggle, *esToggle, *Images::ToggleOn), 20);
    // Pictures without text stay as they were.
    EXPECT_EQ(changedPixels(*enToggle, *esToggle, *Images::PlayIcon), 0);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ImagesTest, AParsedSheetIsFreedOnceItsPageIsDrawnAndReadAgainWhenNeeded) {
    Images::init(1);
    ASSERT_TRUE(Images::Pages[0]);
    EXPECT_TRUE(Images::holdsSheet(1)) << "laid out, not drawn yet";
    auto* factory = Images::Pages[0]->TextureSource_.as<glim::TextureFactory>();
    ASSERT_TRUE(factory);
    // The page's pixels are drawn from what the factory makes; the drawing holds the document.
    const glim::TextureSource made = (*factory)();
    auto first = made.as<std::shared_ptr<platform::vector::Node>>();
    EXPECT_FALSE(Images::holdsSheet(1));
    // Drawn again (a lost context): read anew, the same parts.
    auto again = Images::drawSheet(1);
    ASSERT_TRUE(again);
    ASSERT_TRUE(first && *first);
    auto group = std::dynamic_pointer_cast<platform::vector::Group>(*first);
    ASSERT_TRUE(group);
    EXPECT_EQ(again->numChildren(), group->numChildren());
    EXPECT_TRUE(again->childAs<platform::vector::Group>("cardfront"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ImagesTest, AMissingSheetIsLoggedAndItsMembersStayEmpty) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kiwabi-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "assets/art");
    for (auto f : {"page1.svg", "page3.svg", "background.svg"})
        std::filesystem::copy_file(SOURCE + "/assets/art/" + f, dir / "assets/art" / f);
    Files::setAppFolder(dir);
    Images::init(1);
    // Removed before the first assertion, so a fatal failure leaves nothing behind in the
    // temporary folder.
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(errors.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(errors[0].rfind("Error loading sheet: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("page2.svg"), std::string::npos) << errors[0];
    EXPECT_FALSE(Images::Pages[1]);
    EXPECT_FALSE(Images::Title);
    EXPECT_FALSE(Images::Dot);
    // With page2.svg absent, drawing that sheet gives null, while members cut from the other two
    // pages and the background are still there.
    EXPECT_EQ(Images::drawSheet(2), nullptr);
    EXPECT_TRUE(Images::Card);
    EXPECT_TRUE(Images::ConfirmDialog);
    EXPECT_TRUE(Images::Background);
}

} // namespace
