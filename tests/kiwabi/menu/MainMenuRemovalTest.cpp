// SPDX-License-Identifier: GPL-3.0-or-later
// A main menu that has been removed costs nothing: from the next frame on it leaves no frame
// listener or timed call on the shared clock, the clock runs, nothing of it stays alive, and it
// starts no tutorial, whenever it was removed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FrameFixture.h"
#include "kiwabi/game/Game.h"

namespace {

using kiwabi::Kiwabi;
using kiwabi::MainMenu;

class MainMenuRemoval : public kiwabitest::FrameFixture {};

TEST_F(MainMenuRemoval, LeavesNothingRunning) {
    MainMenu::HasMicrophone = [] { return true; }; // the settings button and the tutorial's call too
    int tutorials = 0;
    MainMenu::StartTutorial = [&tutorials] { ++tutorials; };
    frames(2);
    auto& clock = zuvo::Time::shared();
    const auto listeners = clock.frameListenerCount();
    const auto calls = clock.pendingCallCount();

    // At rest, while the buttons bounce in, at once, and while the clock still waits.
    const int lifetimes[] = {90, 30, 0, 10};
    for (int lifetime : lifetimes) {
        SCOPED_TRACE(lifetime);
        std::vector<std::weak_ptr<glim::GlimObject>> parts;
        for (int i = 0; i < 3; ++i) {
            kiwabi::Kiwabi::showMainMenu();
            auto m = menu();
            ASSERT_TRUE(m);
            frames(lifetime);
            m->removeFromParent();
            Kiwabi::MainMenuContainer.reset();
            parts.push_back(m);
            for (int c = 0; c < m->numChildren(); ++c) parts.push_back(m->getChildAt(c));
            for (auto& button : m->GameButtons)
                for (int c = 0; c < button->numChildren(); ++c) parts.push_back(button->getChildAt(c));
        }
        frames(1);
        EXPECT_FALSE(clock.isPaused());
        EXPECT_EQ(clock.frameListenerCount(), listeners);
        EXPECT_EQ(clock.pendingCallCount(), calls);
        int alive = 0;
        for (auto& w : parts) alive += !w.expired();
        EXPECT_EQ(alive, 0) << "of " << parts.size() << ": menus, their titles, buttons, stars and decorations";
        seconds(1.5);
        // Only a menu still shown 0.6 s after its bounce-in began starts it.
        EXPECT_EQ(tutorials, lifetime == 90 ? 3 : 0);
        tutorials = 0;
    }
}

} // namespace
