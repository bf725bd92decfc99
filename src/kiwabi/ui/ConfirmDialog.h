// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal yes/no question asked before something is deleted: a panel with the question
// drawn in and two buttons, cancel and confirm, centred on the screen over everything, with
// the whole screen blocked below it. Either button plays the click, takes the dialog away
// and then reports the answer. The dialog leaves the back key to whoever holds it.
//
//   ConfirmDialog::show([](bool confirmed) { if (confirmed) deleteIt(); });
//
// The same dialog also tells the parent something plainly: the text in the panel and one
// OK button, which takes it away and then calls onDone with true.
//
//   ConfirmDialog::showMessage(zuvo::L["EmptyOutline"], [] { startAgain(); });
#include <functional>
#include <memory>
#include <string>

#include "glim/display/GlimObjectContainer.h"
#include "platform/Result.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTapTarget;
} // namespace glim

namespace kiwabi {

class ConfirmDialog : public glim::GlimObjectContainer {
public:
    using Done = std::function<void(bool confirmed)>;

    static constexpr double CANCEL_X = 20, CANCEL_Y = 170;
    static constexpr double CONFIRM_X = 270, CONFIRM_Y = 170;

    // Makes a dialog and adds it on top of App::GameStage.
    static std::shared_ptr<ConfirmDialog> show(Done onDone);
    // A message with an OK button alone, on top of App::GameStage.
    static std::shared_ptr<ConfirmDialog> showMessage(const std::string& text, std::function<void()> onDone = nullptr);
    // Tells the parent that something was not saved: the text of noSpaceKey when the disk
    // (or the user's quota) is full, of otherKey for any other reason.
    static std::shared_ptr<ConfirmDialog> showFailure(const platform::Status& failure, const std::string& noSpaceKey,
                                                      const std::string& otherKey,
                                                      std::function<void()> onDone = nullptr);

    explicit ConfirmDialog(Done onDone);

    // The message shown, empty for the delete question.
    std::string Message;

    Done OnDone;
    std::shared_ptr<glim::GlimTapTarget> Blocker;
    std::shared_ptr<glim::GlimImage> Backdrop; // dims what lies behind
    static constexpr double DIM_ALPHA = 0.45;
    std::shared_ptr<glim::GlimObjectContainer> Panel;
    std::shared_ptr<glim::GlimImage> Question;
    std::shared_ptr<glim::GlimButton> CancelButton, ConfirmButton;

private:
    void build();
    void answer(bool confirmed);
    bool Answered = false;
};

} // namespace kiwabi
