// SPDX-License-Identifier: GPL-3.0-or-later
// The child lock: what keys, holds and close requests do under it, on a loop of the test's
// own (so a quit ends only that loop); the settings button's hold and the rings on a real
// stage with the real main menu; and what stays as it was without the lock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/events/TouchEvent.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/app/HoldRing.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "platform/audio/SoundOutput.h"

using kiwabi::ChildLock;
using kiwabi::Kiwabi;
using platform::KeyboardEvent;

namespace {

constexpr std::uint32_t F4 = 0x40000000u + 57 + 4; // as the window reports it

// Frames of the headless clock (60 a second) in a number of seconds.
int framesIn(double seconds) {
    return int(std::lround(seconds * 60));
}

class LockedLoop : public ::testing::Test {
protected:
    void SetUp() override {
        loop.setHeadless(true);
        loop.stepFrames(1);
        ChildLock::enable(loop);
        // Whoever listens after the lock (the shell, a screen) must never see a key.
        loop.addEventListener(KeyboardEvent::KEY_DOWN, platform::Listener([this](platform::Event&) { ++reached; }));
        loop.addEventListener(platform::Loop::EXITING, platform::Listener([this](platform::Event&) { ++exiting; }));
    }
    void TearDown() override {
        ChildLock::disable();
        Kiwabi::BackButtonHandler = nullptr;
        Kiwabi::TutorialActive = nullptr;
    }
    void seconds(double s) { loop.stepFrames(framesIn(s)); }
    // Presses a key, holds it for the given seconds (frames run meanwhile), lets it go.
    bool hold(std::uint32_t code, double s, bool alt = false) {
        bool passed = loop.injectKeyDown(code, 0, false, false, alt);
        seconds(s);
        loop.injectKeyUp(code);
        return passed;
    }

    platform::Loop loop;
    int reached = 0, exiting = 0;
};

TEST_F(LockedLoop, KeysDoNothingAndOnlyEscapeHeldThreeSecondsQuits) {
    struct Case {
        const char* what;
        std::uint32_t code;
        double held;
        bool alt;
        bool quits;
    } const cases[] = {
        {"Escape tapped", KeyboardEvent::BACK, 0, false, false},
        {"Escape held 2.9 s", KeyboardEvent::BACK, 2.9, false, false},
        {"a letter held 5 s", 'A', 5, false, false},
        {"Enter", KeyboardEvent::ENTER, 0, false, false},
        {"F4", F4, 0, false, false},
        {"Alt+F4 as keys", F4, 0.5, true, false},
        {"the menu key held 4 s", KeyboardEvent::MENU, 4, false, false},
        {"Escape held 3 s", KeyboardEvent::BACK, 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(loop.quitting());
        EXPECT_FALSE(hold(c.code, c.held, c.alt)) << "the key's own action is prevented";
        seconds(1);
        EXPECT_EQ(loop.quitting(), c.quits);
        EXPECT_EQ(reached, 0) << "nobody after the lock sees the key";
    }
    EXPECT_EQ(loop.exitCode(), 0);
    EXPECT_EQ(ChildLock::quitHoldProgress(), 0);
}

TEST_F(LockedLoop, AHeldEscapeThatRepeatsStillTakesThreeSecondsAndGoesBackOnce) {
    int backs = 0;
    Kiwabi::BackButtonHandler = [&] { ++backs; };
    loop.injectKeyDown(KeyboardEvent::BACK);
    // The keyboard's repeat sends more presses without releases.
    for (int i = 0; i < 28; ++i) {
        seconds(0.1);
        loop.injectKeyDown(KeyboardEvent::BACK);
    }
    EXPECT_NEAR(ChildLock::quitHoldProgress(), 2.8 / 3, 0.01);
    EXPECT_FALSE(loop.quitting());
    seconds(0.2);
    EXPECT_TRUE(loop.quitting());
    EXPECT_EQ(backs, 1) << "the game's back handler runs on the press, not on every repeat";
}

TEST_F(LockedLoop, BackAtTheMenuIsKeptWhileAGameStillGoesBack) {
    // The menu owns no back key: without the lock the platform would close the app.
    EXPECT_FALSE(loop.injectKeyDown(KeyboardEvent::BACK));
    loop.injectKeyUp(KeyboardEvent::BACK);
    seconds(1);
    EXPECT_FALSE(loop.quitting());

    int backs = 0;
    Kiwabi::BackButtonHandler = [&] { ++backs; };
    for (auto code : {KeyboardEvent::BACK, KeyboardEvent::MENU}) {
        EXPECT_FALSE(loop.injectKeyDown(code));
        loop.injectKeyUp(code);
    }
    EXPECT_EQ(backs, 2);

    Kiwabi::TutorialActive = [] { return true; };
    hold(KeyboardEvent::BACK, 0);
    EXPECT_EQ(backs, 2) << "the tutorial keeps the back key from the screens";
    EXPECT_FALSE(loop.quitting());
}

TEST_F(LockedLoop, GoingToTheBackgroundEndsAHold) {
    loop.injectKeyDown(KeyboardEvent::BACK);
    seconds(2);
    loop.setActive(false); // the release may never come
    seconds(2);
    EXPECT_FALSE(loop.quitting());
    EXPECT_EQ(ChildLock::quitHoldProgress(), 0);
    loop.setActive(true);
}

TEST_F(LockedLoop, TheWindowsCloseRequestWaitsForTheSameHold) {
    loop.requestClose();
    EXPECT_GT(ChildLock::quitHoldProgress(), 0) << "the ring starts";
    seconds(4);
    EXPECT_FALSE(loop.quitting()) << "one close request alone is refused";
    EXPECT_EQ(ChildLock::quitHoldProgress(), 0);

    // Requests with a pause longer than a second between them start again.
    loop.requestClose();
    seconds(1.5);
    for (int i = 0; i < 2; ++i) {
        loop.requestClose();
        seconds(0.9);
    }
    EXPECT_FALSE(loop.quitting());
    seconds(1.5);
    EXPECT_EQ(ChildLock::quitHoldProgress(), 0);

    // Alt+F4 held down: the window manager asks again and again.
    for (int i = 0; i < 29 && !loop.quitting(); ++i) {
        loop.requestClose();
        seconds(0.1);
    }
    EXPECT_FALSE(loop.quitting());
    loop.requestClose();
    seconds(0.15);
    EXPECT_TRUE(loop.quitting());
    EXPECT_EQ(exiting, 0) << "the lock's own quit";
}

TEST_F(LockedLoop, TheSessionEndingQuitsAtOnce) {
    loop.requestExit(); // SIGTERM, the session closing
    EXPECT_TRUE(loop.quitting());
    EXPECT_EQ(exiting, 1);
}

TEST(WithoutTheLock, CloseRequestsAndEscapeAtTheMenuCloseTheAppAsBefore) {
    {
        platform::Loop loop;
        loop.requestClose();
        EXPECT_TRUE(loop.quitting());
    }
    {
        platform::Loop loop;
        EXPECT_TRUE(loop.injectKeyDown(KeyboardEvent::BACK));
        EXPECT_TRUE(loop.quitting());
    }
    EXPECT_TRUE(ChildLock::tapsPass());
    // Guarding a button does nothing without the lock: a press starts no hold.
    auto button = std::make_shared<glim::GlimButton>(nullptr, nullptr);
    ChildLock::holdToPress(button, [] {});
    glim::TouchEvent down(glim::TouchEvent::DOWN, true);
    button->dispatchEvent(down);
    EXPECT_EQ(ChildLock::buttonHoldProgress(), 0);
}

TEST(WithoutTheLock, TheShellStillRoutesKeysAsBefore) {
    auto app = std::make_unique<Kiwabi>(nullptr);
    app->installListeners();
    auto& loop = platform::Loop::main();
    int later = 0, backs = 0;
    platform::Listener after([&](platform::Event&) { ++later; });
    loop.addEventListener(KeyboardEvent::KEY_DOWN, after);
    struct Case {
        std::uint32_t code;
        bool handler, prevented;
    } const cases[] = {
        {'A', false, false},
        {F4, false, false},
        {KeyboardEvent::BACK, false, false}, // left to the platform
        {KeyboardEvent::BACK, true, true},
        {KeyboardEvent::MENU, true, true},
    };
    for (const auto& c : cases) {
        Kiwabi::BackButtonHandler = c.handler ? std::function<void()>([&] { ++backs; }) : nullptr;
        int before = later;
        KeyboardEvent e(KeyboardEvent::KEY_DOWN, c.code);
        loop.dispatchEvent(e);
        EXPECT_EQ(e.isDefaultPrevented(), c.prevented) << c.code;
        EXPECT_EQ(later - before, c.prevented ? 0 : 1) << c.code;
    }
    EXPECT_EQ(backs, 2);
    loop.removeEventListener(KeyboardEvent::KEY_DOWN, after);
    Kiwabi::BackButtonHandler = nullptr;
}

// The real main menu and stage under the lock.
class LockedMenu : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        kiwabi::MainMenu::HasMicrophone = [] { return true; };
        kiwabi::Settings::ShowedTutorial = true;
        kiwabi::MainMenu::OpenSettings = [this] { ++opened; };
        ChildLock::enable(loop);
        kiwabi::Kiwabi::showMainMenu();
        frames(60); // bounced in
        platform::audio::SoundOutput::takePlayed();
        ASSERT_TRUE(menu() && menu()->SettingsButton);
        std::tie(x, y) = centre(menu()->SettingsButton);
    }
    void TearDown() override {
        ChildLock::disable();
        FrameFixture::TearDown();
    }
    std::shared_ptr<glim::GlimObject> ring(const char* id) { return stage->findChild(id); }

    int opened = 0;
    double x = 0, y = 0;
};

TEST_F(LockedMenu, ATapOnTheSettingsButtonDoesNothingAndAShortHoldNeither) {
    tap(x, y);
    frames(30);
    press(x, y);
    seconds(1.9);
    ASSERT_TRUE(ring("ChildLockButtonRing")) << "the ring fills round the button while it is held";
    EXPECT_NEAR(ChildLock::buttonHoldProgress(), 0.95, 0.02);
    release(x, y);
    frames(30);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(menu()->visible);
    EXPECT_FALSE(ring("ChildLockButtonRing")) << "let go, the ring goes";
    EXPECT_TRUE(platform::audio::SoundOutput::takePlayed().empty()) << "no click";
}

TEST_F(LockedMenu, HeldTwoSecondsTheSettingsButtonOpensTheSettingsOnce) {
    press(x, y);
    seconds(1.95);
    EXPECT_EQ(opened, 0);
    seconds(0.1);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(menu()->visible);
    EXPECT_FALSE(ring("ChildLockButtonRing"));
    release(x, y); // the click that ends the press does not open it again
    frames(10);
    EXPECT_EQ(opened, 1);
}

TEST_F(LockedMenu, SlidingOffTheButtonEndsTheHold) {
    press(x, y);
    seconds(1);
    glim::GlimTouchInput::move(*stage, 384, 600);
    seconds(1.5);
    release(384, 600);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(ring("ChildLockButtonRing"));
}

TEST_F(LockedMenu, AParentsForwardedTapOpensTheSettingsWithoutTheHold) {
    // As the tutorial hands its tap on to the button it points at.
    glim::TouchEvent click(glim::TouchEvent::CLICK, false, 10, 10, x, y);
    menu()->SettingsButton->dispatchEvent(click);
    EXPECT_EQ(opened, 0) << "a tap from anyone else";
    ChildLock::runUnlocked([&] {
        glim::TouchEvent forwarded(glim::TouchEvent::CLICK, false, 10, 10, x, y);
        menu()->SettingsButton->dispatchEvent(forwarded);
    });
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(ChildLock::tapsPass()) << "only during the forwarded tap";
}

TEST_F(LockedMenu, EscapeHeldShowsTheCornerRingOnTopFillingClockwise) {
    loop.injectKeyDown(KeyboardEvent::BACK);
    seconds(1.5);
    auto quitRing = ring("ChildLockQuitRing");
    ASSERT_TRUE(quitRing);
    EXPECT_EQ(stage->getChildAt(stage->numChildren() - 1), quitRing) << "over everything";
    EXPECT_NEAR(ChildLock::quitHoldProgress(), 0.5, 0.01);

    // Half full: the right half of the ring is filled, the left half shows the track.
    auto picture = shot("childlock-quit-ring-half");
    auto at = [&](double angle) {
        double r = ChildLock::QUIT_RING_RADIUS, a = angle * M_PI / 180;
        double px = quitRing->x() + r * std::cos(a), py = quitRing->y() + r * std::sin(a);
        return picture.getPixel(int(px), int(py)); // the stage is 768 pixels wide: one unit a pixel
    };
    auto orange = [](std::uint32_t argb) {
        int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        return r > 200 && g > 140 && b < 120;
    };
    EXPECT_TRUE(orange(at(-45))) << std::hex << at(-45);
    EXPECT_TRUE(orange(at(45))) << std::hex << at(45);
    EXPECT_FALSE(orange(at(135))) << std::hex << at(135);
    EXPECT_FALSE(orange(at(-135))) << std::hex << at(-135);

    // A screen opened during the hold (the back key may open one) stays under the ring.
    auto screen = std::make_shared<glim::GlimObjectContainer>();
    stage->addChild(screen);
    frames(1);
    EXPECT_EQ(stage->getChildAt(stage->numChildren() - 1), quitRing);
    int listed = 0;
    for (int i = 0; i < stage->numChildren(); ++i) listed += stage->getChildAt(i) == quitRing;
    EXPECT_EQ(listed, 1);

    loop.injectKeyUp(KeyboardEvent::BACK);
    frames(1);
    EXPECT_FALSE(ring("ChildLockQuitRing"));
    EXPECT_FALSE(loop.quitting());
}

TEST(HoldRing, ShowsAsManyWedgesAsTheProgressCovers) {
    kiwabi::HoldRing ring(kiwabi::HoldRing::Style{});
    auto shown = [&] {
        int n = 0;
        for (int i = 0; i < ring.numChildren(); ++i) n += ring.getChildAt(i)->visible;
        return n;
    };
    int base = shown(); // the track
    ring.setProgress(0.5);
    int half = shown();
    ring.setProgress(1);
    int full = shown();
    EXPECT_GT(half, base + kiwabi::HoldRing::STEPS / 2 - 2);
    EXPECT_EQ(full, base + kiwabi::HoldRing::STEPS) << "full: every wedge, no leading one, no ends";
    ring.setProgress(0);
    EXPECT_EQ(shown(), base);
}

} // namespace
