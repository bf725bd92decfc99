// SPDX-License-Identifier: GPL-3.0-or-later
// The parents' tutorial on a real stage, over stand-in controls with the IDs of the real
// screens' and notices sent by the test: what a tap does in and out of the target, the
// forwarded tap, each step's notice, the skip corner, the start conditions, the back key,
// a missing control and the child lock.
#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "kiwabi/capture/CaptureFlow.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/tutorial/Tutorial.h"
#include "platform/EventDispatcher.h"
#include "zuvo/strings/Localize.h"

using kiwabi::Kiwabi;
using kiwabi::MainMenu;
using kiwabi::Settings;
using kiwabi::Tutorial;

namespace {

// The tutorial, the settings and the shell hooks are static, so what one test leaves behind would
// reach the next. SetUp therefore starts from a store in the fixture's storage, and TearDown
// undoes the hooks.
class TutorialTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Settings::setConfigUrl("");
        Settings::init("test", storage / "store");
        MainMenu::HasMicrophone = [] { return true; };
        Tutorial::HasCamera = [] { return true; };
        // This points at a member of the fixture, so TearDown clears it before the dispatcher is
        // destroyed.
        Tutorial::Notices = &notices;
        Tutorial::install();
        // The main menu's settings button, where the real one stands.
        control("SettingsButton", 663, 0);
    }
    void TearDown() override {
        Tutorial::reset();
        Tutorial::Notices = nullptr;
        Tutorial::HasCamera = nullptr;
        Kiwabi::TutorialActive = nullptr;
        kiwabi::ChildLock::disable();
        FrameFixture::TearDown();
        Settings::reset();
    }

    // A button with the ID of a real screen's control; its taps are counted.
    std::shared_ptr<glim::GlimButton> control(const std::string& id, double x, double y) {
        auto b = std::make_shared<glim::GlimButton>(nullptr, kiwabi::Images::BackButton, nullptr, false);
        b->ID = id;
        b->setX(x);
        b->setY(y);
        b->ClickHandler = [this, id](const std::optional<zuvo::Value>&) {
            // The settings button asks the lock as the real one does. Without the lock tapsPass is
            // true and its taps count; under the lock only a forwarded one does. The other
            // controls count whatever happens.
            if (id != "SettingsButton" || kiwabi::ChildLock::tapsPass()) ++clicks[id];
        };
        stage->addChild(b);
        controls[id] = b;
        return b;
    }
    void notify(const char* type) {
        platform::Event e(type);
        notices.dispatchEvent(e);
    }
    void tapOn(const std::string& id) {
        // The lookup throws for an ID that was not made with control first, so a misspelt ID fails
        // the test at once.
        auto [x, y] = centre(controls.at(id));
        tap(x, y);
    }
    // Taps the current step's target and lets the forwarded tap arrive.
    void follow(const std::string& id) {
        tapOn(id);
        // Longer than the forwarding delay, which the first test places between 0.45 and 0.55
        // seconds after the tap.
        seconds(0.6);
    }
    // A null pointer counts as off the stage, so a part the tutorial has already dropped can still
    // be asked about.
    static bool onStage(const std::shared_ptr<glim::GlimObject>& o) { return o && o->stage(); }

    platform::EventDispatcher notices;
    std::map<std::string, std::shared_ptr<glim::GlimButton>> controls;
    std::map<std::string, int> clicks;
};

TEST_F(TutorialTest, ATapBesideTheTargetDoesNothingAndOneOnItReachesTheControlAfterTheDelay) {
    Tutorial::start();
    ASSERT_TRUE(Tutorial::Active);
    EXPECT_EQ(Tutorial::shownStep(), 1);
    // At 60 frames a second this is about 0.67 seconds, enough for the dialog to reach its resting
    // place before its position is read.
    frames(40);
    ASSERT_TRUE(onStage(Tutorial::CurrDialog));
    EXPECT_DOUBLE_EQ(Tutorial::CurrDialog->y(), 400);
    EXPECT_TRUE(onStage(Tutorial::Arrow));
    EXPECT_DOUBLE_EQ(Tutorial::Arrow->rotation(), -160);

    tap(300, 300);
    // Waits well past the forwarding delay, so a tap that was passed on by mistake would have been
    // counted by now.
    seconds(1);
    EXPECT_EQ(clicks["SettingsButton"], 0);
    EXPECT_EQ(Tutorial::shownStep(), 1);

    tapOn("SettingsButton");
    EXPECT_EQ(Tutorial::shownStep(), 0) << "the dialog leaves at once";
    seconds(0.45);
    EXPECT_EQ(clicks["SettingsButton"], 0) << "not yet";
    // The blocker stays through the delay, so the screen is still covered until the forwarded tap
    // is delivered.
    EXPECT_TRUE(onStage(Tutorial::TapBlocker));
    seconds(0.1);
    EXPECT_EQ(clicks["SettingsButton"], 1);
    EXPECT_FALSE(onStage(Tutorial::TapBlocker));
    EXPECT_FALSE(onStage(Tutorial::FauxButton));
    EXPECT_FALSE(onStage(Tutorial::Arrow));
    // Two numbers describe the progress: shownStep is the step whose dialog is up, 0 when there is
    // none, and waitingStep is the one that a notice has yet to bring up.
    EXPECT_EQ(Tutorial::waitingStep(), 2);
    EXPECT_TRUE(onStage(Tutorial::SkipButton)) << "the corner stays while the screens work";
}

TEST_F(TutorialTest, EachStepWaitsForItsNoticeAndTheLastTwoMoveOnFromAnywhere) {
    control("NewCollectionButton", 100, 700);
    control("AddNewItemButton", 80, 110);
    control("RecordButton", 400, 300);
    control("BackButton", 0, 10);
    Tutorial::start();
    follow("SettingsButton");

    // A notice of another screen does not show step 2.
    notify(kiwabi::CollectionEditor::COLLECTION_EDITOR_READY);
    EXPECT_EQ(Tutorial::waitingStep(), 2);
    notify(kiwabi::SettingsEditor::SETTINGS_READY);
    EXPECT_EQ(Tutorial::shownStep(), 2);
    // Read with no frames in between, this is where the slide starts: one screen height above the
    // resting place at 100, so -924 on a screen 1024 high.
    EXPECT_DOUBLE_EQ(Tutorial::CurrDialog->y(), 100 - Kiwabi::LogicalScreenHeight) << "it slides in from above";
    follow("NewCollectionButton");
    EXPECT_EQ(clicks["NewCollectionButton"], 1);

    notify(kiwabi::CollectionEditor::COLLECTION_EDITOR_READY);
    EXPECT_EQ(Tutorial::shownStep(), 3);
    follow("AddNewItemButton");
    // No photo: step 3 again, then a photo and the editor again: step 4.
    notify(kiwabi::CaptureFlow::NO_IMAGE_CAPTURED);
    // Step 4 was waiting here. The notice takes the tutorial back to step 3, so its target can be
    // tapped a second time.
    EXPECT_EQ(Tutorial::shownStep(), 3);
    follow("AddNewItemButton");
    EXPECT_EQ(clicks["AddNewItemButton"], 2);
    // The same notice brought up step 3 earlier. What it shows depends on the step that is
    // waiting, and this time that is 4.
    notify(kiwabi::CollectionEditor::COLLECTION_EDITOR_READY);
    EXPECT_EQ(Tutorial::shownStep(), 4);
    follow("RecordButton");

    notify(kiwabi::SettingsEditor::SETTINGS_READY);
    // The settings notice belongs to steps 2 and 6, so it passes without effect while step 5 waits
    // for the recording.
    EXPECT_EQ(Tutorial::waitingStep(), 5);
    notify(kiwabi::CollectionEditor::RECORDING_DONE);
    EXPECT_EQ(Tutorial::shownStep(), 5);
    follow("BackButton");
    EXPECT_EQ(clicks["BackButton"], 1);

    notify(kiwabi::SettingsEditor::SETTINGS_READY);
    ASSERT_EQ(Tutorial::shownStep(), 6);
    EXPECT_FALSE(onStage(Tutorial::Arrow));
    EXPECT_EQ(Tutorial::FauxButton->Width, Kiwabi::LogicalScreenWidth);
    // The skip corner is under the whole-screen target: one tap there moves on.
    tap(Kiwabi::LogicalScreenWidth - 50, Kiwabi::LogicalScreenHeight - 50);
    seconds(0.6);
    // No notice was sent: step 7 follows step 6 by itself once the delay has passed.
    EXPECT_EQ(Tutorial::shownStep(), 7);
    tap(10, 500);
    EXPECT_TRUE(Tutorial::Active) << "it ends once the dialog has gone";
    seconds(0.6);
    EXPECT_FALSE(Tutorial::Active);
    EXPECT_TRUE(Settings::ShowedTutorial);
    EXPECT_EQ(stage->findChild("TutorialSkip"), nullptr);
    EXPECT_EQ(stage->findChild("TutorialBlocker"), nullptr);

    // Saved: the store read again says so, and a new start does nothing.
    Settings::reset();
    Settings::init("test", storage / "store");
    EXPECT_TRUE(Settings::ShowedTutorial);
    Tutorial::start();
    EXPECT_FALSE(Tutorial::Active);
}

TEST_F(TutorialTest, EveryBubbleFitsItsTextWithTheStarClearOfItAndStepFivesArrowLeavesThePictureFree) {
    control("NewCollectionButton", 100, 700);
    control("AddNewItemButton", 80, 110);
    control("RecordButton", 400, 300);
    control("BackButton", 0, 10);
    // Where the collection editor shows the picture just made: right of its back button.
    const glim::Rectangle picture{82, 40, 252, 254};
    auto isText = [](std::uint32_t p) { // the text's slate blue, its smoothed edges included
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r < 150 && g < 160 && b < 190 && b > r;
    };
    std::vector<double> heights;
    auto check = [&](int step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_EQ(Tutorial::shownStep(), step);
        seconds(0.6); // slid in
        auto& d = Tutorial::CurrDialog;
        auto b = d->getBounds(stage.get());
        ASSERT_TRUE(b);
        heights.push_back(b->height);
        auto seen = capture();
        keepShot(seen, "tutorial-bubble-" + std::to_string(step));
        // What the bubble itself draws: the pixels that change when it is hidden (the arrow,
        // pointing at these stand-in controls, kept out of the way).
        Tutorial::Arrow->visible = false;
        auto shot = capture();
        d->visible = false;
        auto under = capture();
        d->visible = true;
        Tutorial::Arrow->visible = true;
        auto textAt = [&](int x, int y) { return isText(shot.row(y)[x]) && shot.row(y)[x] != under.row(y)[x]; };
        // Inside the bubble's border.
        int top = -1, bottom = -1;
        for (int y = int(b->y) + 24; y < int(b->bottom()) - 22; ++y)
            for (int x = int(b->x) + 30; x < int(b->right()) - 30; ++x)
                if (textAt(x, y)) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        ASSERT_GE(top, 0) << "the text shows";
        // The bubble holds its text with a margin, and little more.
        const double textRows = bottom - top + 1, inside = b->height - Tutorial::BUBBLE_SHADOW - 8;
        // About the same margin above the text as below it (the star adds a little above).
        const double above = top - b->y, below = b->bottom() - Tutorial::BUBBLE_SHADOW - bottom;
        EXPECT_GE(above, 18);
        EXPECT_GE(below, 18);
        EXPECT_LE(std::abs(above - below), 20) << above << " above, " << below << " below";
        EXPECT_LT(textRows / inside, 1.0);
        EXPECT_GT(textRows / inside, 0.55) << textRows << " rows of text in " << inside;
        // No text under the star, on the bubble's top-left corner.
        for (int y = int(b->y); y < int(b->y) + 46; ++y)
            for (int x = int(b->x); x < int(b->x) + 50; ++x)
                EXPECT_FALSE(textAt(x, y)) << "text at " << x - b->x << ", " << y - b->y;
        if (step == 5) {
            // Nothing of the arrow on the round picture beside the back button.
            auto bare = shot;
            shot = capture();
            const double cx = picture.x + picture.width / 2, cy = picture.y + picture.height / 2;
            int covered = 0;
            for (int y = int(picture.top()); y < int(picture.bottom()); ++y)
                for (int x = int(picture.left()); x < int(picture.right()); ++x)
                    covered += std::hypot(x - cx, y - cy) <= 124 && shot.row(y)[x] != bare.row(y)[x];
            EXPECT_EQ(covered, 0) << "the arrow lies on the picture";
        }
    };
    Tutorial::start();
    check(1);
    follow("SettingsButton");
    notify(kiwabi::SettingsEditor::SETTINGS_READY);
    check(2);
    follow("NewCollectionButton");
    notify(kiwabi::CollectionEditor::COLLECTION_EDITOR_READY);
    check(3);
    follow("AddNewItemButton");
    notify(kiwabi::CollectionEditor::COLLECTION_EDITOR_READY);
    check(4);
    follow("RecordButton");
    notify(kiwabi::CollectionEditor::RECORDING_DONE);
    check(5);
    follow("BackButton");
    notify(kiwabi::SettingsEditor::SETTINGS_READY);
    check(6);
    tap(10, 500);
    seconds(0.6);
    check(7);
    // Each bubble as tall as its own text: they are not all one size.
    EXPECT_GT(*std::max_element(heights.begin(), heights.end()) - *std::min_element(heights.begin(), heights.end()),
              20);
}

TEST_F(TutorialTest, ThreeSkipTapsInOneStepEndItButTwoAndThenOneDoNot) {
    control("NewCollectionButton", 100, 700);
    Tutorial::start();
    const double x = Kiwabi::LogicalScreenWidth - 50, y = Kiwabi::LogicalScreenHeight - 50;
    tap(x, y);
    tap(x, y);
    EXPECT_EQ(Tutorial::SkipClickedTimes, 2u);
    follow("SettingsButton");
    notify(kiwabi::SettingsEditor::SETTINGS_READY);
    ASSERT_EQ(Tutorial::shownStep(), 2);
    // Two taps were counted in step 1. If they carried over, this would be the third and end the
    // tutorial; instead it is the first of three.
    tap(x, y);
    EXPECT_TRUE(Tutorial::Active) << "the count starts again with each step";
    tap(x, y);
    tap(x, y);
    EXPECT_FALSE(Tutorial::Active);
    EXPECT_TRUE(Settings::ShowedTutorial);
    EXPECT_EQ(stage->findChild("TutorialDialog"), nullptr);
    // Gives a stray forwarded tap time to arrive, to show that skipping does not press the step's
    // target.
    seconds(1);
    EXPECT_EQ(clicks["NewCollectionButton"], 0);
}

TEST_F(TutorialTest, WithoutAMicrophoneOrACameraItNeverRuns) {
    struct Case {
        bool Microphone, Camera;
    };
    for (Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
        MainMenu::HasMicrophone = [c] { return c.Microphone; };
        Tutorial::HasCamera = [c] { return c.Camera; };
        MainMenu::StartTutorial();
        EXPECT_FALSE(Tutorial::Active) << c.Microphone << c.Camera;
        // A finished tutorial does not start again, so a refused start must leave this false for a
        // later run that has both devices.
        EXPECT_FALSE(Settings::ShowedTutorial);
        EXPECT_EQ(stage->findChild("TutorialBlocker"), nullptr);
    }
}

TEST_F(TutorialTest, TheBackKeyDoesNothingWhileItRuns) {
    int backs = 0;
    Kiwabi::BackButtonHandler = [&backs] { ++backs; };
    Tutorial::start();
    // False means that the screen's handler was not run, which the count below confirms.
    EXPECT_FALSE(Kiwabi::routeBackKey());
    follow("SettingsButton");
    EXPECT_EQ(Tutorial::waitingStep(), 2);
    EXPECT_FALSE(Kiwabi::routeBackKey()) << "between steps too";
    EXPECT_EQ(backs, 0);
    Tutorial::end();
    EXPECT_TRUE(Kiwabi::routeBackKey());
    // One call, not three: the presses refused earlier were dropped and not kept for later.
    EXPECT_EQ(backs, 1);
}

TEST_F(TutorialTest, AStepWhoseControlIsMissingEndsItAndFreesTheScreen) {
    Tutorial::start();
    follow("SettingsButton");
    notify(kiwabi::SettingsEditor::SETTINGS_READY); // no plus card
    EXPECT_FALSE(Tutorial::Active);
    // A blocker left behind would go on taking the taps meant for the screen, with no step left to
    // remove it.
    EXPECT_EQ(stage->findChild("TutorialBlocker"), nullptr);
    EXPECT_EQ(stage->findChild("TutorialTarget"), nullptr);
    auto button = control("NewCollectionButton", 100, 700);
    tapOn("NewCollectionButton");
    EXPECT_EQ(clicks["NewCollectionButton"], 1) << "the screen takes taps again";
}

TEST_F(TutorialTest, UnderTheChildLockStepOneSaysToHoldAndItsTapOpensWithoutTheHold) {
    // The texts are numbered from 0 while shownStep counts from 1, so this is step one. The text
    // is asked for before and after the lock is enabled, and must differ.
    EXPECT_EQ(Tutorial::textOf(0), zuvo::L["Tutorial1"]);
    kiwabi::ChildLock::enable(loop);
    Tutorial::start();
    EXPECT_EQ(Tutorial::textOf(0), zuvo::L["Tutorial1"] + "\n" + zuvo::L[Tutorial::CHILD_LOCK_LINE]);
    // The comparison above would also hold with an empty line, so the string itself is checked.
    EXPECT_FALSE(zuvo::L[Tutorial::CHILD_LOCK_LINE].empty());
    follow("SettingsButton");
    EXPECT_EQ(clicks["SettingsButton"], 1);
    EXPECT_FALSE(kiwabi::ChildLock::tapsPass()) << "only the forwarded tap passes";
}

} // namespace
