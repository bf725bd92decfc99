// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu on a real stage: which collection each button plays, the paused start and
// the bounce-in, the decorations, the zoom away from the finger into a game, show and hide.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/display/GlimImage.h"
#include "glim/particles/GlimEmitter.h"
#include "platform/KeyboardEvent.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/settings/Settings.h"
#include "platform/vector/Fonts.h"
#include "zuvo/strings/Localize.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

using kiwabi::CollectionDB;
using kiwabi::Kiwabi;
using kiwabi::MainMenu;

namespace {

// The game buttons, in their order: memory, outline, puzzle, trace.
struct ButtonPlace {
    const char* ID;
    double X, Y;
};
// Resting places in a two by two grid, with columns at x 75 and 437 and rows at y 240 and 590. The
// index is also the index into GameButtons, so the order here has to match the menu's.
constexpr ButtonPlace BUTTON_PLACES[] = {
    {"MemoryButton", 75, 240}, {"OutlineButton", 437, 240}, {"PuzzleButton", 75, 590}, {"TraceButton", 437, 590}};

TEST(MainMenuRotation, ButtonsTakeNeighbouringCollectionsOfTheRotation) {
    struct Case {
        int index, count;
        std::array<int, 4> expected;
    };
    // Button k takes (index + k) modulo count: index 4 of 6 gives 4, 5, then wraps to 0 and 1.
    // With fewer than four collections some repeat, and a count of zero gives -1, which is no
    // index at all.
    const Case cases[] = {
        {4, 6, {4, 5, 0, 1}}, {0, 6, {0, 1, 2, 3}}, {0, 1, {0, 0, 0, 0}},
        {2, 3, {2, 0, 1, 2}}, {1, 2, {1, 0, 1, 0}}, {0, 0, {-1, -1, -1, -1}}, // nothing active
    };
    for (auto& c : cases) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(MainMenu::collectionIndexFor(k, c.index, c.count), c.expected[std::size_t(k)])
                << "index " << c.index << " of " << c.count << ", button " << k;
    }
}

class MainMenuScreen : public kiwabitest::FrameFixture {
protected:
    // Goes through the game's own showMainMenu, so statics that steer the menu (CollectionIndex,
    // HasMicrophone and the like) are set by the tests before this call.
    std::shared_ptr<MainMenu> open() {
        kiwabi::Kiwabi::showMainMenu();
        return menu();
    }
};

TEST_F(MainMenuScreen, SixCollectionsAtIndexFourShowFourFiveZeroOne) {
    // The expected wrap after collection 5 holds for a list of exactly six, so the size is pinned
    // before anything is opened.
    ASSERT_EQ(CollectionDB::Collections.size(), 6u);
    Kiwabi::CollectionIndex = 4;
    auto m = open();
    ASSERT_TRUE(m);
    const auto& active = CollectionDB::Collections;
    EXPECT_EQ(m->ButtonCollections[0], active[4]);
    EXPECT_EQ(m->ButtonCollections[1], active[5]);
    EXPECT_EQ(m->ButtonCollections[2], active[0]);
    EXPECT_EQ(m->ButtonCollections[3], active[1]);
}

TEST_F(MainMenuScreen, OneActiveCollectionServesAllFourButtons) {
    auto fruit = CollectionDB::getCollection("fruit");
    CollectionDB::Collections = {fruit};
    Kiwabi::CollectionIndex = 0;
    auto m = open();
    for (auto& c : m->ButtonCollections) EXPECT_EQ(c, fruit);
}

TEST_F(MainMenuScreen, EmptyCollectionsAreSkippedAndNothingActiveFallsBackToTheBuiltIns) {
    auto empty = CollectionDB::makeNewCollection(); // active, no items yet
    ASSERT_TRUE(empty);
    auto numbers = CollectionDB::getCollection("numbers");
    // With the empty collection passed over, numbers is the one left to play, so the rotation has
    // a single entry and neighbouring buttons get the same one.
    CollectionDB::Collections = {empty, numbers};
    auto m = open();
    EXPECT_EQ(m->ButtonCollections[0], numbers) << "the empty one is passed over";
    EXPECT_EQ(m->ButtonCollections[1], numbers);
    // The first menu is taken off its parent and out of the shared holder, so that the next open()
    // gives one that chose its collections from the cleared list.
    m->removeFromParent();
    Kiwabi::MainMenuContainer.reset();

    CollectionDB::Collections.clear();
    m = open();
    // The fallback is the first built-in for all four buttons, not a rotation through the
    // built-ins.
    for (auto& c : m->ButtonCollections) EXPECT_EQ(c, CollectionDB::SystemCollections[0]);
}

TEST_F(MainMenuScreen, WaitsAThirdOfASecondThenEverythingBouncesInTogether) {
    auto m = open();
    ASSERT_TRUE(m);
    EXPECT_TRUE(zuvo::Time::shared().isPaused());
    auto memory = m->GameButtons[0];
    auto title = m->findChild("Title");
    ASSERT_TRUE(title);
    // Parts start one screen height, 1024, under their resting y: the memory button rests at 240
    // and waits at 1264.
    EXPECT_DOUBLE_EQ(memory->y(), 240 + 1024) << "below the screen";
    EXPECT_DOUBLE_EQ(title->y(), 10 + 1024);
    // At 60 frames a second a third of a second is 20 frames, so the checks after 10 and after 22
    // frames lie on either side of the moment the clock resumes.
    frames(10);
    EXPECT_TRUE(zuvo::Time::shared().isPaused());
    EXPECT_DOUBLE_EQ(memory->y(), 240 + 1024) << "nothing moves while the clock waits";
    frames(12);
    EXPECT_FALSE(zuvo::Time::shared().isPaused());
    frames(5);
    EXPECT_LT(memory->y(), 240 + 1024);
    // By now 67 frames have passed, and the positions are compared exactly: the bounce has to end
    // on the resting place itself, not near it.
    frames(40);
    // The loop indexes GameButtons by the table's size, so a shorter list must stop the test here.
    ASSERT_EQ(m->GameButtons.size(), std::size(BUTTON_PLACES));
    for (std::size_t k = 0; k < std::size(BUTTON_PLACES); ++k) {
        EXPECT_EQ(m->GameButtons[k]->ID, BUTTON_PLACES[k].ID);
        EXPECT_DOUBLE_EQ(m->GameButtons[k]->x(), BUTTON_PLACES[k].X);
        EXPECT_DOUBLE_EQ(m->GameButtons[k]->y(), BUTTON_PLACES[k].Y);
    }
    EXPECT_DOUBLE_EQ(title->y(), 10);
    auto footer = m->findChild("Footer");
    ASSERT_TRUE(footer);
    EXPECT_DOUBLE_EQ(footer->y(), 1024 - 50);
    EXPECT_FALSE(m->SettingsButton) << "no microphone, no settings button";
}

TEST_F(MainMenuScreen, EachButtonHasItsStarsCardAndDecoration) {
    auto m = open();
    frames(60);
    for (int k = 0; k < 4; ++k) {
        auto& b = m->GameButtons[std::size_t(k)];
        SCOPED_TRACE(b->ID);
        // Stars, card and decoration are the least a button can hold; the fixed indices 0 and 1
        // and the last index below rely on it.
        ASSERT_GE(b->numChildren(), 3);
        EXPECT_EQ(b->getChildAt(0)->ID, "Stars") << "behind the card";
        EXPECT_EQ(b->getChildAt(1)->ID, "Card");
        EXPECT_EQ(b->getChildAt(1)->tint(), 0xFFCCAAu);
        auto deco = std::dynamic_pointer_cast<glim::GlimImage>(b->getChildAt(b->numChildren() - 1));
        ASSERT_TRUE(deco);
        EXPECT_EQ(deco->ID, "Decoration");
        ASSERT_TRUE(deco->texture());
    }
    auto& memory = m->GameButtons[0];
    EXPECT_EQ(memory->numChildren(), 2 + 4 + 1) << "four mini-cards under the picture";
    // Index 6 follows from the order: stars 0, card 1, mini-cards 2 to 5, then the decoration on
    // top of them.
    auto deco = std::dynamic_pointer_cast<glim::GlimImage>(memory->getChildAt(6));
    EXPECT_DOUBLE_EQ(deco->x(), 38);
    EXPECT_NEAR(deco->width(), 76.8, 1);
    // The trace button has no mini-cards, so its picture comes straight after the card at index 2.
    // Its middle is at 16 + 230.4 / 2, about 131, the point the drawing test below searches
    // around.
    auto trace = std::dynamic_pointer_cast<glim::GlimImage>(m->GameButtons[3]->getChildAt(2));
    EXPECT_DOUBLE_EQ(trace->x(), 16);
    EXPECT_NEAR(trace->width(), 230.4, 1);
}

// The menu's stars drawn only where they changed, over the card art, what they hide left out
// (whole draws, and the stars of a draw that lie under their card):
// each frame shown must be what drawing the whole menu again gives.
TEST_F(MainMenuScreen, FramesDrawnInPartShowWhatAWholeRedrawShows) {
    open();
    seconds(1.5); // bounced in
    int inPart = 0, trimmed = 0;
    for (int i = 0; i < 12; ++i) {
        frames(1); // drawn whole: the check before drew into the back buffer
        frames(1);
        // Without a damage list there is no partial draw to compare, so such a frame is passed
        // over and not counted.
        if (stage->Context->lastDamage().empty()) continue;
        ++inPart;
        trimmed += stage->Context->lastPartStats().trimmed;
        // The pixels are read before capture(), because capture() draws the whole menu into the
        // same back buffer and would replace the frame being checked.
        auto shown = stage->Context->readPixels();
        auto whole = capture();
        const int w = whole.width(), h = whole.height();
        ASSERT_EQ(shown.size(), std::size_t(w) * std::size_t(h));
        // Both images are walked row by row, with pixel (x, y) of the shown frame at y * w + x.
        // Its alpha byte is forced to 0xFF, so whatever alpha the back buffer holds does not count
        // as a difference.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(shown[std::size_t(y) * std::size_t(w) + std::size_t(x)] | 0xFF000000u, pixel(whole, x, y))
                    << "frame " << i << " at " << x << "," << y;
    }
    // The comparison passes trivially when no frame is drawn in part, so more than half of the
    // twelve must have been.
    EXPECT_GT(inPart, 6);
    EXPECT_GT(trimmed, 0) << "stars under their card are left out of their draws";
}

// A short quiet time stands in for the menu's minute; the rest works the same at any length.
class RestingMenu : public MainMenuScreen {
protected:
    // RestAfter is static, so it is shortened before a test opens its menu.
    void SetUp() override {
        MainMenuScreen::SetUp();
        MainMenu::RestAfter = 2;
    }
    // The static outlives the test; left at 2 it would send the menus of later tests to rest
    // early.
    void TearDown() override {
        MainMenu::RestAfter = MainMenu::REST_AFTER;
        MainMenuScreen::TearDown();
    }
    // Looks at the buttons' children and not at ButtonStars, so it counts emitters that are really
    // on the stage. Stars sit at child 0, and a missing or childless button counts as having none.
    static int starsOnButtons(MainMenu& m) {
        int n = 0;
        for (auto& b : m.GameButtons)
            if (b && b->numChildren() && b->getChildAt(0)->ID == "Stars") ++n;
        return n;
    }
    // The counter keeps running from test to test, so the difference over the span is what
    // matters.
    std::uint64_t presentedOver(double s) {
        auto before = stage->FramesPresented;
        seconds(s);
        return stage->FramesPresented - before;
    }
};

TEST_F(RestingMenu, UntouchedItsStarsDieOutAndNothingIsDrawnTillTheNextInput) {
    auto m = open();
    seconds(1.5);
    EXPECT_FALSE(m->isResting());
    // 1.5 s and 0.4 s make 1.9 s, still inside the quiet time of 2 s.
    EXPECT_GT(presentedOver(0.4), 20u) << "the stars move every frame";
    // In all 2.4 s plus PAUSED_START have passed. The shared clock stood still for PAUSED_START,
    // so it has counted 2.4 s, past the limit of 2.
    seconds(0.5 + MainMenu::PAUSED_START); // two seconds on the shared clock, which waits at first
    EXPECT_TRUE(m->isResting());
    auto stars = m->ButtonStars[0];
    ASSERT_TRUE(stars);
    EXPECT_TRUE(stars->WindingDown);
    EXPECT_EQ(starsOnButtons(*m), 4) << "live stars finish their lives";
    EXPECT_GT(presentedOver(0.2), 5u);
    seconds(3);
    EXPECT_EQ(starsOnButtons(*m), 0) << "wound down, the emitters are gone";
    EXPECT_EQ(presentedOver(2), 0u) << "a resting menu draws nothing";
    // Taken after the count of presented frames, so that the shot itself cannot add to it.
    auto resting = shot("menu-resting");

    // A pointer move brings them back at once, behind the cards.
    move(10, 10);
    frames(1);
    EXPECT_FALSE(m->isResting());
    EXPECT_EQ(starsOnButtons(*m), 4);
    EXPECT_FALSE(m->ButtonStars[0]->WindingDown);
    EXPECT_EQ(m->GameButtons[0]->getChildAt(1)->ID, "Card");
    EXPECT_GT(presentedOver(0.5), 20u);
    auto back = shot("menu-awake");
    // memcmp reads byteSize() bytes from both shots, so their sizes have to agree first.
    ASSERT_EQ(resting.byteSize(), back.byteSize());
    EXPECT_NE(std::memcmp(resting.data(), back.data(), back.byteSize()), 0) << "stars are drawn again";
}

TEST_F(RestingMenu, InputPutsTheRestOffAndEveryKindWakesIt) {
    auto m = open();
    seconds(1.5);
    // The point (5, 5) lies outside all four game buttons, so the press counts as input without
    // starting a game.
    press(5, 5);
    frames(1);
    release(5, 5);
    seconds(1.5); // three seconds since the menu came, one and a half since the tap
    EXPECT_FALSE(m->isResting()) << "the quiet time starts again at each input";
    // 1.5 s and 0.6 s make 2.1 s since the tap, just over the quiet time.
    seconds(0.6);
    EXPECT_TRUE(m->isResting());

    // Woken while the stars still wind down: they just go on.
    platform::Loop::main().injectKeyDown(platform::KeyboardEvent::SPACE, ' ', false, false, false);
    platform::Loop::main().injectKeyUp(platform::KeyboardEvent::SPACE, ' ');
    frames(1);
    EXPECT_FALSE(m->isResting());
    EXPECT_FALSE(m->ButtonStars[0]->WindingDown);
    // Covers a full quiet time of 2 s and 3 s more for the live stars to finish.
    seconds(5);
    EXPECT_EQ(starsOnButtons(*m), 0) << "rested again after the quiet time";
    // The emitters are gone by now, unlike at the key press above, so waking has to put stars back
    // on the buttons and not just cancel a winding down.
    press(5, 5);
    frames(1);
    release(5, 5);
    frames(1);
    EXPECT_EQ(starsOnButtons(*m), 4) << "a touch wakes it too";
}

TEST_F(MainMenuScreen, APressZoomsAwayAroundTheFingerAndStartsThatGame) {
    // Button 1 at index 1 plays collection (1 + 1) = 2, the one looked for once the game has
    // started.
    Kiwabi::CollectionIndex = 1;
    auto m = open();
    frames(70);
    auto outline = m->GameButtons[1];
    auto [x, y] = centre(outline);
    press(x, y);
    frames(1);
    EXPECT_TRUE(m->isZooming()) << "the press itself starts the game";
    EXPECT_FALSE(m->interactive);
    // With position and pivot both on the finger, that point of the menu maps to itself at any
    // scale, so the zoom appears to grow out of the finger.
    EXPECT_DOUBLE_EQ(m->x(), x);
    EXPECT_DOUBLE_EQ(m->offsetX(), x);
    EXPECT_DOUBLE_EQ(m->y(), y);
    EXPECT_DOUBLE_EQ(m->offsetY(), y);

    // A second press during the zoom, on another button, does nothing.
    release(x, y);
    frames(1);
    // Button 2 would start the puzzle with collection 3, so the name and collection checked at the
    // end also show that this press was ignored.
    auto [px, py] = centre(m->GameButtons[2]);
    press(px, py);
    frames(1);
    release(px, py);
    frames(10);
    EXPECT_GT(m->scaleX(), 1);
    EXPECT_LT(m->alpha, 1);

    // Stops at the first frame with a game, and gives up after 40 so that a zoom that never ends
    // fails the assertion below and does not hang the test.
    for (int i = 0; i < 40 && !Kiwabi::CurrentGame; ++i) frames(1);
    ASSERT_TRUE(Kiwabi::CurrentGame);
    EXPECT_EQ(Kiwabi::CurrentGameName, "outline");
    EXPECT_EQ(Kiwabi::CurrentGame->GameCollection, CollectionDB::Collections[2]);
    EXPECT_EQ(kiwabi::Collection::LoadedCollection, CollectionDB::Collections[2]);
    EXPECT_FALSE(Kiwabi::MainMenuContainer);
    // The test's own pointer keeps the old menu alive, which is why its parent can still be asked
    // for.
    EXPECT_FALSE(m->parent());
}

TEST_F(MainMenuScreen, TheZoomStaysOnTheFingerWhenTheDesignAreaIsMovedDown) {
    // From here on stage y and the menu's own y differ by 64. A pivot taken in stage coordinates
    // would be off by that much.
    Kiwabi::CenterStage->setY(64); // a 640 x 960 screen's offset
    auto m = open();
    frames(70);
    auto card = m->GameButtons[3]->findChild("Card");
    auto [x, y] = centre(card);
    x -= 40; // off the card's centre, so that a wrong pivot shows
    press(x, y);
    frames(15);
    // The scale must be large enough for an error to show: a pivot wrong by 64 shifts the card by
    // 64 * 0.2 = 12.8 at scale 1.2, far more than the 0.5 allowed below.
    ASSERT_GT(m->scaleX(), 1.2);
    // The point under the finger is still the same point of the card.
    double lx = 0, ly = 0;
    card->globalToLocal(x, y, lx, ly);
    auto local = card->getLocalBounds();
    EXPECT_NEAR(lx, local->x + local->width / 2 - 40, 0.5);
    EXPECT_NEAR(ly, local->y + local->height / 2, 0.5);
}

TEST_F(MainMenuScreen, HideAndShowKeepTheMenuUnlessTheCollectionsChanged) {
    auto m = open();
    frames(30);
    m->hide();
    EXPECT_FALSE(m->visible);
    m->show();
    EXPECT_TRUE(m->visible);
    EXPECT_EQ(menu(), m);

    // A static flag: the next show() answers it by replacing the menu, and clears it so that later
    // calls keep the new one.
    MainMenu::CollectionsUpdated = true;
    m->show();
    EXPECT_FALSE(MainMenu::CollectionsUpdated);
    ASSERT_TRUE(menu());
    // As m still holds the old menu, the new one cannot have been given the same address, and
    // unequal pointers do mean another object.
    EXPECT_NE(menu(), m) << "a new menu";
    EXPECT_FALSE(m->parent());
    EXPECT_EQ(menu()->parent(), Kiwabi::CenterStage.get());
}

TEST_F(MainMenuScreen, WithAMicrophoneTheSettingsButtonSitsTopRightAndTheTutorialStarts) {
    MainMenu::HasMicrophone = [] { return true; };
    kiwabi::Settings::ShowedTutorial = false;
    int tutorials = 0, settings = 0;
    MainMenu::StartTutorial = [&] { ++tutorials; };
    MainMenu::OpenSettings = [&] { ++settings; };
    auto m = open();
    ASSERT_TRUE(m->SettingsButton);
    // A width of 0 would let the next check pass with the button just off the right edge, at x
    // 768.
    ASSERT_GT(m->SettingsButton->ButtonImage->width(), 0);
    EXPECT_DOUBLE_EQ(m->SettingsButton->x(), 768 - m->SettingsButton->ButtonImage->width());
    EXPECT_DOUBLE_EQ(m->SettingsButton->y(), 0);
    // 20 frames for the waiting clock and 30 more, 0.5 s, stop short of the 0.6 s; the 10 frames
    // after them reach about 0.67 s.
    frames(20 + 30);
    EXPECT_EQ(tutorials, 0) << "0.6 s after the clock resumes, not before";
    frames(10);
    EXPECT_EQ(tutorials, 1);

    auto [x, y] = centre(m->SettingsButton);
    tap(x, y);
    EXPECT_EQ(settings, 1);
    EXPECT_FALSE(m->visible);
}

TEST_F(MainMenuScreen, WithoutAMicrophoneTheSettingsButtonFollowsTheDesktopRuleAndTheTutorialWaits) {
    MainMenu::HasMicrophone = [] { return false; };
    kiwabi::Settings::ShowedTutorial = false;
    int tutorials = 0;
    MainMenu::StartTutorial = [&] { ++tutorials; };
    for (bool desktop : {false, true}) {
        SCOPED_TRACE(desktop ? "desktop" : "a device that needs a microphone");
        MainMenu::SettingsWithoutMicrophone = desktop;
        auto m = open();
        EXPECT_EQ(bool(m->SettingsButton), desktop) << "photos are enough for the settings on the desktop";
        // 90 frames are well past the roughly 56 after which a tutorial would start, so a count of
        // zero means it was held back and not merely late.
        frames(90);
        EXPECT_EQ(tutorials, 0) << "the tutorial records a name: it needs a microphone";
        // The first pass's menu must go before the next, or the button check could look at a menu
        // made under the other setting.
        m->removeFromParent();
        Kiwabi::MainMenuContainer.reset();
    }
}

TEST_F(MainMenuScreen, TheTutorialWaitsWhenAlreadyShown) {
    MainMenu::HasMicrophone = [] { return true; };
    // With a microphone present, this flag is what holds the tutorial back here.
    kiwabi::Settings::ShowedTutorial = true;
    int tutorials = 0;
    MainMenu::StartTutorial = [&] { ++tutorials; };
    open();
    frames(90);
    EXPECT_EQ(tutorials, 0);
}

} // namespace

namespace {

// 0xAARRGGBB of the capture at a stage point.
std::uint32_t at(const platform::Bitmap& b, double x, double y) {
    // Stage points map one to one to capture pixels, and fractions are cut off. There is no range
    // check, so callers must stay inside the picture.
    return b.row(int(y))[int(x)];
}
// The channels are returned as int, so that sums such as blue + 30 cannot wrap.
int red(std::uint32_t c) {
    return int((c >> 16) & 0xFF);
}
int green(std::uint32_t c) {
    return int((c >> 8) & 0xFF);
}
int blue(std::uint32_t c) {
    return int(c & 0xFF);
}

TEST_F(MainMenuScreen, DrawsTheTitleTheFourCardsAndTheirPictures) {
    auto m = open();
    auto before = shot("menu-waiting");
    // While the clock waits the cards are still below the screen: the card area is meadow.
    auto empty = at(before, 75 + 20, 240 + 128);
    frames(90);
    auto b = shot("menu");
    for (const auto& p : BUTTON_PLACES) {
        SCOPED_TRACE(p.ID);
        // The card's edge, tinted warm (the tint keeps red, lowers blue).
        auto edge = at(b, p.X + 20, p.Y + 128);
        // The meadow colour was sampled at the memory card's point, (95, 368), and stands in for
        // the meadow under the other three cards too.
        EXPECT_NE(edge, empty);
        EXPECT_GT(red(edge), blue(edge) + 30);
    }
    // The trace button's picture is a black silhouette in the card's middle, or a dot on it.
    bool dark = false;
    // Samples every fourth pixel within 40 of the card's middle, (568, 721), and stops at the
    // first near-black one. A grid is needed because the picture depends on the collection and may
    // leave the exact middle bare.
    for (int dy = -40; dy <= 40 && !dark; dy += 4)
        for (int dx = -40; dx <= 40 && !dark; dx += 4) {
            auto c = at(b, 437 + 131 + dx, 590 + 131 + dy);
            dark = red(c) < 40 && green(c) < 40 && blue(c) < 40;
        }
    EXPECT_TRUE(dark) << "no black silhouette on the trace card";
}

TEST_F(MainMenuScreen, TheCopyrightLineFitsAcrossTheScreenInEveryLocale) {
    // Fonts are set up before any line is made, since the measured widths depend on them.
    ASSERT_TRUE(platform::vector::Fonts::useConfiguration(std::filesystem::path(KIWABI_SOURCE_DIR) /
                                                          "assets/fonts/fonts.conf")
                    .ok());
    for (const char* locale : {"en-US", "en-BASIC", "es", "fr", "de", "pt-BR", "it"}) {
        SCOPED_TRACE(locale);
        // The previous locale's strings are dropped first, so that a text missing in this locale
        // cannot be answered by the one before.
        zuvo::Localize::reset();
        zuvo::Localize::init(locale, {});
        ASSERT_TRUE(zuvo::Localize::addStringsFile(std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json"));
        ASSERT_TRUE(zuvo::L.has("Copyright"));
        ASSERT_FALSE(zuvo::L["Copyright"].empty());
        auto line = MainMenu::footerLine(zuvo::L["Copyright"]);
        // The margin is kept on both sides, hence twice.
        EXPECT_LE(line->width(), 768 - 2 * MainMenu::FOOTER_MARGIN);
        EXPECT_GT(line->height(), 10) << "shrunk only as much as it must";
    }
    // A line far too long is drawn smaller until it fits; a short one keeps its size.
    std::string longLine(300, 'W');
    auto shrunk = MainMenu::footerLine(longLine);
    auto kept = MainMenu::footerLine("short");
    EXPECT_LE(shrunk->width(), 768 - 2 * MainMenu::FOOTER_MARGIN);
    EXPECT_LT(shrunk->height(), kept->height());
}

} // namespace
