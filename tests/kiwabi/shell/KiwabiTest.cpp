// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "kiwabi/shell/Kiwabi.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "zuvo/Dict.h"

using kiwabi::Kiwabi;
using kiwabi::LogicalScreen;

// Checks the shell's calculations against tables, then its listeners on the main loop. The screen,
// DPI and scale functions are called without building a Kiwabi. The key and activation tests build
// one, install its listeners and dispatch events to platform::Loop::main(), which they share. A
// probe listener registered after the app's shows which keys the app lets through. The handlers
// are static members of Kiwabi, so the fixture clears them after each test.
TEST(LogicalScreen, FollowsTheWindowsShape) {
    struct Case {
        int w, h, height;
        double offset, backgroundAdjust;
    };
    // The width is always mapped to 768 units. For 640x960 the height is 960 * 768 / 640 = 1152,
    // the offset half of what exceeds 1024, (1152 - 1024) / 2 = 64, and the background factor 1024
    // / 1152 = 0.889.
    const Case cases[] = {
        {768, 1024, 1024, 0, 1},      {1536, 2048, 1024, 0, 1},
        {640, 960, 1152, 64, 0.8888888888888888},
        {720, 1280, 1365, 170.5, 0.75}, // 1365.33 truncated; the offset may end in .5
        {640, 1136, 1363, 169.5, 640.0 / 768 * 1024 / 1136},
    };
    for (auto& c : cases) {
        auto s = LogicalScreen::of(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(s.Width, 768);
        EXPECT_EQ(s.Height, c.height);
        EXPECT_DOUBLE_EQ(s.CenterOffset, c.offset);
        EXPECT_DOUBLE_EQ(s.Scale, c.height / 1024.0);
        EXPECT_DOUBLE_EQ(s.PixelDensity, c.w / 768.0);
        // This factor comes from the height before truncation, unlike Scale: 720x1280 gives 1024 /
        // 1365.33 = 0.75, while 1024 / 1365 = 0.75018 would miss the tolerance.
        EXPECT_NEAR(s.BackgroundDensityAdjust, c.backgroundAdjust, 1e-12);
    }
}

TEST(ReportedDPI, ReplacesTheUnknown72ByKnownWidthsOnly) {
    struct Case {
        double platform;
        int width;
        double dpi, effective, sizeFactor;
    };
    // A reported 72 is replaced only for a width in the table; 1000 is not in it and keeps 72.
    const Case cases[] = {
        {72, 640, 326, 391.2, 2.9636363636},
        {72, 768, 132, 132, 1},
        {72, 1536, 264, 132, 1},
        {72, 320, 163, 391.2, 2.9636363636},
        {72, 1000, 72, 55.296, 0.4189090909},
        {96, 640, 96, 115.2, 0.8727272727}, // a real report is kept whatever the width
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.platform) + " at " + std::to_string(c.width));
        double dpi = Kiwabi::reportedDPI(c.platform, c.width);
        EXPECT_EQ(dpi, c.dpi);
        // Dots per inch once the width counts as 768 units: 640 pixels at 326 are 1.963 inches,
        // and 768 / 1.963 = 391.2. 320 pixels at 163 are equally wide and give the same.
        double effective = 768 / (c.width / dpi);
        EXPECT_NEAR(effective, c.effective, 1e-9);
        EXPECT_NEAR(effective / 132, c.sizeFactor, 1e-9);
    }
}

TEST(DebugScale, TakesTheScaleOptionOnlyWhenItReadsAsANumber) {
    struct Case {
        std::vector<std::string> args;
        double scale;
    };
    const Case cases[] = {
        {{"-scale", "0.5"}, 0.5},
        {{"-x", "1", "-scale", "2"}, 2},
        {{"-scale"}, 1},                 // last argument: a flag, no value
        {{"-scale", "-window"}, 1},      // followed by another option
        {{"-scale", "big"}, 1},          // not a number
        {{"-scale", "0.5x"}, 1},
        {{}, 1},
    };
    zuvo::AppBase app(nullptr);
    for (auto& c : cases) {
        auto options = app.parseArgs(c.args);
        EXPECT_EQ(Kiwabi::debugScaleFrom(*options), c.scale) << (c.args.empty() ? "" : c.args.back());
    }
}

namespace {
// Preventing the default and stopping the event are separate effects, so each is recorded by
// itself.
struct KeyResult {
    bool prevented;
    bool reachedLater;
};

// Sends one key down through the loop, as the window does, with a listener registered after the app's.
KeyResult press(std::uint32_t code) {
    auto& loop = platform::Loop::main();
    bool later = false;
    auto listener = platform::Listener([&](platform::Event&) { later = true; });
    loop.addEventListener(platform::KeyboardEvent::KEY_DOWN, listener);
    platform::KeyboardEvent e(platform::KeyboardEvent::KEY_DOWN, code);
    loop.dispatchEvent(e);
    // The listener refers to a local variable, so it must leave the shared loop before this
    // function returns.
    loop.removeEventListener(platform::KeyboardEvent::KEY_DOWN, listener);
    return {e.isDefaultPrevented(), later};
}

class ShellKeys : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<Kiwabi>(nullptr);
        app->installListeners();
    }
    void TearDown() override {
        // The tests' handlers capture their local variables by reference; left in these statics
        // they would outlive them.
        Kiwabi::BackButtonHandler = nullptr;
        Kiwabi::TutorialActive = nullptr;
        Kiwabi::RefreshSettings = nullptr;
        app.reset();
    }
    std::unique_ptr<Kiwabi> app;
};
} // namespace

TEST_F(ShellKeys, BackAndMenuGoToTheHandlerWhichKeepsTheKey) {
    int calls = 0;
    Kiwabi::BackButtonHandler = [&] { ++calls; };
    for (auto code : {platform::KeyboardEvent::BACK, platform::KeyboardEvent::MENU}) {
        auto r = press(code);
        EXPECT_TRUE(r.prevented);
        EXPECT_FALSE(r.reachedLater) << "the event is stopped";
    }
    EXPECT_EQ(calls, 2);
    auto other = press('A');
    EXPECT_FALSE(other.prevented);
    EXPECT_TRUE(other.reachedLater);
    EXPECT_EQ(calls, 2);
}

TEST_F(ShellKeys, WithoutAHandlerTheBackKeyIsLeftToThePlatform) {
    auto r = press(platform::KeyboardEvent::BACK);
    EXPECT_FALSE(r.prevented);
    EXPECT_TRUE(r.reachedLater);
}

TEST_F(ShellKeys, DuringTheTutorialEveryKeyReachesNobody) {
    int calls = 0;
    Kiwabi::BackButtonHandler = [&] { ++calls; };
    Kiwabi::TutorialActive = [] { return true; };
    // The cast gives both elements one type, which a braced list in a range-for needs.
    for (std::uint32_t code : {platform::KeyboardEvent::BACK, std::uint32_t('A')}) {
        auto r = press(code);
        EXPECT_TRUE(r.prevented);
        EXPECT_FALSE(r.reachedLater);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ShellKeys, OnlyAReturnFromTheBackgroundAsksForARefresh) {
    int refreshes = 0;
    Kiwabi::RefreshSettings = [&] { ++refreshes; };
    platform::Event activate(platform::Loop::ACTIVATE), deactivate(platform::Loop::DEACTIVATE);
    auto& loop = platform::Loop::main();
    loop.dispatchEvent(activate); // already active at start
    EXPECT_EQ(refreshes, 0);
    loop.dispatchEvent(deactivate);
    EXPECT_FALSE(app->active());
    loop.dispatchEvent(activate);
    // The second activation in a row finds the app already active, so the count stays at 1.
    loop.dispatchEvent(activate);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(app->active());
}
