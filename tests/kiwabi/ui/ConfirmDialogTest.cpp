// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation dialog over a live screen: where its parts stand, that nothing but its
// two buttons answers a press, and that each button answers once and takes it away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "kiwabi/ui/RatePrompt.h"

using kiwabi::ConfirmDialog;

namespace {

// Drives confirmation dialogs on a stage that holds one ordinary button beneath them, with
// simulated taps and captured pixels. The fixture adds that button and draws a frame before each
// test. A dialog opened through show() appends its answer to answers, while a press on the button
// adds to belowClicks, so a test can tell which of the two a tap reached. The dialog's parent
// tells whether it is still up. The last test stands apart: it needs no stage and counts
// rate-prompt events.
class Dialogs : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // Something to press below the dialog, where its panel does not reach.
        below = std::make_shared<glim::GlimButton>(nullptr, kiwabi::Images::BackButton);
        below->ClickHandler = [this](const std::optional<zuvo::Value>&) { ++belowClicks; };
        stage->addChild(below);
        frames(1);
    }
    std::shared_ptr<ConfirmDialog> show() {
        return ConfirmDialog::show([this](bool confirmed) { answers.push_back(confirmed); });
    }
    // Taps a position, not the object itself: if something lies over the object's centre, that is
    // what gets the press.
    void tapAt(const std::shared_ptr<glim::GlimObject>& o) {
        auto [x, y] = centre(o);
        tap(x, y);
    }

    std::shared_ptr<glim::GlimButton> below;
    int belowClicks = 0;
    // One entry for each call of the callback, so a second answer shows as a second entry.
    std::vector<bool> answers;
};

TEST_F(Dialogs, TheDialogBlocksTheScreenWithItsPanelCentred) {
    auto dialog = show();
    ASSERT_EQ(stage->getChildAt(stage->numChildren() - 1), dialog) << "above everything";
    // The blocker is child 0, beneath the dialog's other children, so it can cover the whole stage
    // and still leave the buttons within reach.
    auto blocker = std::dynamic_pointer_cast<glim::GlimTapTarget>(dialog->getChildAt(0));
    ASSERT_TRUE(blocker);
    EXPECT_EQ(blocker->Width, 768);
    EXPECT_EQ(blocker->Height, 1024);
    // Checked first because a question of no width would also count as centred, with the panel at
    // (768 - 0) / 2 = 384.
    ASSERT_GT(dialog->Question->width(), 0);
    EXPECT_DOUBLE_EQ(dialog->Panel->x(), (768 - dialog->Question->width()) / 2);
    EXPECT_DOUBLE_EQ(dialog->Panel->y(), (1024 - dialog->Question->height()) / 2);
    EXPECT_DOUBLE_EQ(dialog->CancelButton->x(), 20);
    EXPECT_DOUBLE_EQ(dialog->CancelButton->y(), 170);
    EXPECT_DOUBLE_EQ(dialog->ConfirmButton->x(), 270);
    EXPECT_DOUBLE_EQ(dialog->ConfirmButton->y(), 170);
    EXPECT_EQ(dialog->Question->Represents, "dialog question Are you sure you want to delete it?");
    frames(1);
    shot("confirm-dialog");
}

namespace {
// Relative luminance of a 0xRRGGBB pixel, from 0 for black to 1 for white; bits above the red are
// ignored. The gamma curve is undone for each channel before weighting, so mid grey 0x808080 gives
// about 0.22, not 0.5.
double luminance(std::uint32_t p) {
    auto lin = [](int c) {
        double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((p >> 16) & 0xFF) + 0.7152 * lin((p >> 8) & 0xFF) + 0.0722 * lin(p & 0xFF);
}
} // namespace

TEST_F(Dialogs, WhatLiesBehindIsDimmedAndTheButtonLabelsStandOutFromTheirFaces) {
    // Taken before the dialog opens, so that the same pixels can be compared with and without it.
    auto before = capture();
    auto dialog = show();
    frames(1);
    auto after = shot("confirm-dialog-dimmed");
    // Outside the panel everything is darker; the panel itself is not.
    const auto panel = *dialog->Question->getBounds(stage.get());
    for (auto [x, y] : {std::pair{40, 40}, std::pair{700, 100}, std::pair{384, 950}, std::pair{60, 600}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        ASSERT_FALSE(panel.contains(x, y));
        // The 0.01 lets a pixel that was already black pass, since nothing is below 0.7 * 0. A
        // pixel at 0.5 has to fall below 0.36.
        EXPECT_LT(luminance(after.row(y)[x]), 0.7 * luminance(before.row(y)[x]) + 0.01);
    }
    const int px = int(panel.x + panel.width / 2), py = int(panel.y + 40);
    EXPECT_GT(luminance(after.row(py)[px]), 0.9) << "the question's white panel";
    // Each label's white letters against the face right round them: at least 3 to 1.
    for (auto& button : {dialog->CancelButton, dialog->ConfirmButton}) {
        SCOPED_TRACE(button->ID);
        const auto b = *button->getBounds(stage.get());
        // The first and last rows that hold a near-white pixel; -1 means none was found.
        int top = -1, bottom = -1;
        // The margins of 4 rows and 30 columns keep the button's border from being taken for
        // letters.
        for (int y = int(b.y) + 4; y < int(b.bottom()) - 4; ++y)
            for (int x = int(b.x) + 30; x < int(b.right()) - 30; ++x)
                if (luminance(after.row(y)[x]) > 0.85) {
                    if (top < 0) top = y;
                    bottom = y;
                }
        ASSERT_GE(top, 0) << "a white label";
        std::vector<double> face;
        // Only the rows with letters are sampled. Pixels of 0.6 and above are left out, which
        // drops the letters and their brighter blended edges.
        for (int y = top; y <= bottom; ++y)
            for (int x = int(b.x) + 30; x < int(b.right()) - 30; ++x)
                if (double l = luminance(after.row(y)[x]); l < 0.6) face.push_back(l);
        ASSERT_FALSE(face.empty());
        std::sort(face.begin(), face.end());
        // The lighter part of the face behind the letters (the gloss, were it there).
        const double behind = face[face.size() * 9 / 10];
        // With white letters taken as 1.0, a ratio of 3 allows a face luminance of at most 1.05 /
        // 3 - 0.05 = 0.30.
        EXPECT_GE((1.0 + 0.05) / (behind + 0.05), 3.0) << "face luminance " << behind;
    }
}

TEST_F(Dialogs, APressOutsideItsButtonsDoesNothing) {
    auto dialog = show();
    frames(1);
    auto [qx, qy] = centre(dialog->Question);
    const std::pair<double, double> presses[] = {
        {qx, dialog->Panel->y() + 40}, // on the question
        {5, 1015},                     // the bare screen
    };
    for (auto [x, y] : presses) tap(x, y);
    tapAt(below); // what lies below the dialog
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(belowClicks, 0);
    EXPECT_EQ(dialog->parent(), stage.get());
}

TEST_F(Dialogs, EachButtonAnswersOnceAndTakesTheDialogAway) {
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirm" : "cancel");
        answers.clear();
        // Holding the dialog and its button here keeps both alive after the dialog leaves the
        // stage, so its parent can still be asked for.
        auto dialog = show();
        frames(1);
        auto button = confirm ? dialog->ConfirmButton : dialog->CancelButton;
        tapAt(button);
        // Comparing the whole list catches a missing answer, a wrong one and a repeated one alike.
        ASSERT_EQ(answers, std::vector<bool>{confirm});
        EXPECT_FALSE(dialog->parent());
        tapAt(below);
        EXPECT_EQ(belowClicks, 1) << "the screen below takes presses again";
        // The count belongs to the fixture and show() does not clear it, so the second pass needs
        // it back at 0.
        belowClicks = 0;
    }
}

TEST_F(Dialogs, AMessageSaysItsTextAndItsOKAloneTakesItAway) {
    int done = 0;
    auto dialog = ConfirmDialog::showMessage("Connect a microphone to record names", [&] { ++done; });
    frames(1);
    EXPECT_EQ(dialog->Question->Represents, "dialog message Connect a microphone to record names");
    EXPECT_FALSE(dialog->CancelButton);
    ASSERT_TRUE(dialog->ConfirmButton);
    // Centring means x = (W - w) / 2, written here as 2x + w = W. A button 200 wide in a panel of
    // 500 would stand at 150.
    EXPECT_DOUBLE_EQ(dialog->ConfirmButton->x() * 2 + dialog->ConfirmButton->ButtonImage->width(),
                     dialog->Question->width())
        << "centred under the text";
    // The text drawn in is not the delete question's: the panels differ.
    auto question = ConfirmDialog::show(nullptr);
    frames(1);
    auto pixels = [&](const std::shared_ptr<ConfirmDialog>& d) {
        auto bitmap = capture();
        auto b = d->Question->getBounds(stage.get());
        std::vector<std::uint32_t> out;
        // Samples every fourth pixel inside the panel's edges. The rows stop at 160, short of the
        // question's buttons at 170, so the text is what gets compared.
        for (int y = int(b->y) + 30; y < int(b->y) + 160; y += 4)
            for (int x = int(b->x) + 40; x < int(b->right()) - 40; x += 4) out.push_back(bitmap.getPixel(x, y));
        return out;
    };
    const auto asked = pixels(question);
    // The message has to be uncovered and redrawn before it is sampled, or the capture would still
    // show the question.
    question->removeFromParent();
    frames(1);
    EXPECT_NE(pixels(dialog), asked);
    shot("message-dialog");

    tapAt(below);
    EXPECT_EQ(belowClicks, 0) << "the screen is blocked below it";
    tapAt(dialog->ConfirmButton);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(dialog->parent());
}

// Triggers are counted even though the prompt reports itself unavailable.
TEST(RatePrompt, CountsEachEventAndShowsNothingOnTheDesktop) {
    kiwabi::RatePrompt::init();
    EXPECT_FALSE(kiwabi::RatePrompt::isAvailable());
    for (int i = 0; i < 4; ++i) kiwabi::RatePrompt::trigger();
    EXPECT_EQ(kiwabi::RatePrompt::Events, 4);
}

} // namespace
