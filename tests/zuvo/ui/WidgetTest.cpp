// SPDX-License-Identifier: GPL-3.0-or-later
// The text input, the scroll bar and the log, driven as the console drives them.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"
#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/UIEvent.h"
#include "zuvo/ui/ZuvoLog.h"
#include "zuvo/ui/ZuvoScrollbar.h"
#include "zuvo/ui/ZuvoTextField.h"

using namespace zuvo;
using platform::KeyboardEvent;

namespace {
struct Headless {
    Headless() {
        platform::Loop::main().setHeadless(true);
        StyleManager::init();
    }
};
} // namespace

TEST(ZuvoTextField, TakesKeysOnlyWhenActiveAndFocused) {
    Headless h;
    auto& loop = platform::Loop::main();
    ZuvoTextField field(200, 20);
    std::vector<std::string> events;
    for (const char* t : {UIEvent::ENTER, UIEvent::TAB, UIEvent::UP, UIEvent::DOWN})
        field.addEventListener(t, platform::Listener([&](platform::Event& e) { events.push_back(e.type()); }));
    int reachedApp = 0;
    platform::Listener app([&](platform::Event&) { ++reachedApp; });
    loop.addEventListener(KeyboardEvent::KEY_DOWN, app);

    // No focus: the key travels on and nothing is typed.
    loop.injectKey(KeyboardEvent::ENTER, 13);
    loop.injectText("ab");
    EXPECT_EQ(reachedApp, 1);
    EXPECT_EQ(field.getInput(), "");

    field.setFocus();
    field.RefusedCharacters = "`";
    field.EventPassthroughCodes = {96};
    loop.injectText("he`y");
    EXPECT_EQ(field.getInput(), "hey");
    EXPECT_FALSE(loop.injectKey(KeyboardEvent::ENTER, 13)); // kept from the platform too
    loop.injectKey(KeyboardEvent::TAB, 9);
    loop.injectKey(KeyboardEvent::UP);
    loop.injectKey(KeyboardEvent::DOWN);
    loop.injectKey(KeyboardEvent::BACKSPACE, 8);
    EXPECT_EQ(reachedApp, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"ZuvoUIEnter", "ZuvoUITab", "ZuvoUIUp", "ZuvoUIDown"}));
    EXPECT_EQ(field.getInput(), "he");
    // A listed character code passes by untouched.
    loop.injectKey(KeyboardEvent::BACKQUOTE, 96);
    EXPECT_EQ(reachedApp, 2);
    // Not active: not handled.
    field.Active = false;
    loop.injectKey(KeyboardEvent::ENTER, 13);
    EXPECT_EQ(reachedApp, 3);
    EXPECT_EQ(events.size(), 4u);
    field.clearFocus();
    loop.removeEventListener(KeyboardEvent::KEY_DOWN, app);
}

TEST(ZuvoTextField, ALongLineScrollsToKeepTheCaretInView) {
    Headless h;
    ZuvoTextField field(60, 20);
    field.setFocus();
    platform::Loop::main().injectText("a long line that does not fit");
    EXPECT_GT(field.Text->scrollH(), 0);
    auto caret = field.getChildByName("caret")->getBounds(&field);
    EXPECT_LE(caret.right(), 60);
    EXPECT_GT(caret.x, 30);
    field.setCaretIndex(0);
    EXPECT_EQ(field.Text->scrollH(), 0);
    field.clearFocus();
}

TEST(ZuvoScrollbar, ArrowsRepeatAndTheThumbDragsWithinItsMargin) {
    Headless h;
    auto& loop = platform::Loop::main();
    ZuvoScrollbar bar(200, ZuvoScrollbar::VERTICAL);
    // Arrows of 16 at each end, a thumb of 16: 152 pixels of travel from y = 16.
    EXPECT_EQ(bar.PixelStart, 16);
    EXPECT_EQ(bar.PixelRange, 200 - 48);
    int scrolled = 0;
    bar.addEventListener(UIEvent::SCROLLED, platform::Listener([&](platform::Event&) { ++scrolled; }));

    bar.pointerDown(8, 190); // the down arrow: one step at once
    EXPECT_EQ(bar.getPos(), 1);
    loop.stepFrames(29); // 483 ms
    EXPECT_EQ(bar.getPos(), 1);
    loop.stepFrames(2); // past 500 ms
    EXPECT_EQ(bar.getPos(), 2);
    loop.stepFrames(6); // 100 ms more
    EXPECT_EQ(bar.getPos(), 3);
    bar.pointerUp(8, 190);
    loop.stepFrames(30);
    EXPECT_EQ(bar.getPos(), 3);
    EXPECT_EQ(scrolled, 3);

    bar.setRange(10, 5); // ignored
    EXPECT_EQ(bar.Min, 0);
    EXPECT_EQ(bar.Max, 99);

    bar.setPos(0);
    bar.pointerDown(8, 20); // the thumb
    EXPECT_TRUE(bar.captured());
    bar.pointerMove(8, 96, true); // 76 pixels: half the travel
    EXPECT_NEAR(bar.getPos(), 49.5, 1e-9);
    bar.pointerMove(116, 96, true); // 100 pixels to the side: back where the drag began
    EXPECT_EQ(bar.getPos(), 0);
    bar.pointerMove(8, 96, true); // coming back continues the drag
    EXPECT_NEAR(bar.getPos(), 49.5, 1e-9);
    bar.pointerUp(8, 96);
    EXPECT_FALSE(bar.captured());
    EXPECT_EQ(bar.Thumb->y(), 16 + 76);
}

TEST(ZuvoLog, StaysPutWhileTheUserHoldsTheThumb) {
    Headless h;
    ZuvoLog log(200, 60);
    for (int i = 0; i < 20; ++i) log.addItem("line " + std::to_string(i), 0xFF0000);
    auto& text = *log.Text;
    EXPECT_EQ(text.scrollV(), text.maxScrollV());
    EXPECT_GT(text.maxScrollV(), 1);
    EXPECT_EQ(text.getTextFormat(0, 4).color, 0xFF0000u);
    // Grab the thumb at the bottom and drag it to the top.
    auto& bar = *log.Scrollbar;
    double thumbY = bar.Thumb->y() + 4;
    bar.pointerDown(8, thumbY);
    EXPECT_TRUE(log.Pinned);
    bar.pointerMove(8, 0, true);
    EXPECT_EQ(text.scrollV(), 1);
    log.addItem("new");
    EXPECT_EQ(text.scrollV(), 1);
    bar.pointerUp(8, 0);
    EXPECT_FALSE(log.Pinned);
    log.addItem("newer");
    EXPECT_EQ(text.scrollV(), text.maxScrollV());
    log.clear();
    EXPECT_EQ(text.text(), "");
    EXPECT_EQ(text.scrollV(), 1);
}
