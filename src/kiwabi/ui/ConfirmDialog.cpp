// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/ui/ConfirmDialog.h"

#include <algorithm>
#include <cerrno>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/app/App.h"
#include "platform/Files.h"
#include "platform/vector/SvgSheet.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

// Puts up a modal dialog that either asks the delete question or tells a message, and reports the
// answer through one callback. The static functions make the object, call build() and add it on
// top of the stage; a message must be in Message before build(), which picks the panel and the
// buttons by it. Both buttons lead to answer(), which takes the dialog away before it calls back.
// Without a stage the dialog is still built and returned, but it isn't shown.
std::shared_ptr<ConfirmDialog> ConfirmDialog::show(Done onDone) {
    auto dialog = std::make_shared<ConfirmDialog>(std::move(onDone));
    dialog->build();
    if (App::GameStage) App::GameStage->addChild(dialog);
    return dialog;
}

// Wraps onDone so that it fits the yes/no callback; the answer is dropped because the only button
// here reports true.
std::shared_ptr<ConfirmDialog> ConfirmDialog::showMessage(const std::string& text, std::function<void()> onDone) {
    auto dialog = std::make_shared<ConfirmDialog>([onDone = std::move(onDone)](bool) {
        if (onDone) onDone();
    });
    // An empty Message means the delete question to build(), so an empty text becomes one space to
    // stay a message.
    dialog->Message = text.empty() ? std::string(" ") : text;
    dialog->build();
    if (App::GameStage) App::GameStage->addChild(dialog);
    return dialog;
}

std::shared_ptr<ConfirmDialog> ConfirmDialog::showFailure(const platform::Status& failure,
                                                          const std::string& noSpaceKey, const std::string& otherKey,
                                                          std::function<void()> onDone) {
    // Both codes mean there is no room to write: ENOSPC for a full disk, EDQUOT for a used-up
    // quota. With any other code the second text is shown.
    const bool full = failure.code() == ENOSPC || failure.code() == EDQUOT;
    return showMessage(zuvo::L[full ? noSpaceKey : otherKey], std::move(onDone));
}

namespace {
// The dialog panel drawn afresh with another text in it; none when the art cannot be read.
std::shared_ptr<glim::GlimImage> panelWith(const std::string& text) {
    const auto path = (platform::Files::appFolder() / ImageTable::sheetPath(3)).string();
    auto sheet = platform::vector::SvgSheet::fromFile(path);
    if (!sheet) {
        zuvo::Console::error("Couldn't read drawing " + path + ": " + sheet.error());
        return nullptr;
    }
    auto part = (*sheet)->makePart("dialog");
    if (!part) return nullptr;
    // If the drawing has no such field, the panel is used as drawn, without the text.
    if (auto field = part->childAs<platform::vector::TextField>("BodyText")) zuvo::ZuvoUtil::setText(*field, text);
    return glim::GlimImage::fromDisplayObject(part, false);
}
} // namespace

// Builds nothing itself: build() calls weak_from_this(), which gives an empty pointer until a
// shared_ptr owns the object.
ConfirmDialog::ConfirmDialog(Done onDone) : OnDone(std::move(onDone)) {
    ID = "ConfirmDialog";
    stopClicks = true;
}

// Must run once, after Message is set. Children are added from back to front: blocker, dimming,
// panel.
void ConfirmDialog::build() {
    Blocker = std::make_shared<glim::GlimTapTarget>(App::LogicalScreenWidth, App::LogicalScreenHeight);
    Blocker->ID = "Blocker";
    Blocker->Represents = "dialog backdrop";
    addChild(Blocker);
    // What lies behind the question is dimmed, so the question stands out and plainly asks first.
    if (Images::Dim) {
        Backdrop = std::make_shared<glim::GlimImage>(Images::Dim, false);
        Backdrop->ID = "Dim";
        // Taps pass through the dimming to the blocker beneath it, which holds them.
        Backdrop->interactive = false;
        // Stretched over the whole screen from its inner texels, so its edges (soft where the
        // sheet was drawn) stay off screen.
        const auto& t = *Images::Dim;
        // Leaves out 2 texels on each side. For a texture 20 wide with no offset, w is 16; on a
        // screen 640 wide sx is 40 and x is -80, so texels 2 to 18 cover 0 to 640. The lower limit
        // of 1 keeps the division valid for tiny textures.
        const double margin = 2, w = std::max(1.0, t.Width - 2 * margin), h = std::max(1.0, t.Height - 2 * margin);
        const double sx = App::LogicalScreenWidth / w, sy = App::LogicalScreenHeight / h;
        Backdrop->setScaleX(sx);
        Backdrop->setScaleY(sy);
        Backdrop->setX(-(t.OffsetX + margin) * sx);
        Backdrop->setY(-(t.OffsetY + margin) * sy);
        Backdrop->alpha = DIM_ALPHA;
        addChild(Backdrop);
    }

    Panel = std::make_shared<glim::GlimObjectContainer>();
    Panel->ID = "Panel";
    if (!Message.empty()) Question = panelWith(Message);
    // Also reached when the message panel could not be made, so Question is never null for the
    // layout below.
    if (!Question) Question = std::make_shared<glim::GlimImage>(Images::ConfirmDialog, false);
    Question->ID = "Question";
    Question->Represents =
        Message.empty() ? "dialog question " + zuvo::L["ConfirmDelete"] : "dialog message " + Message;
    Question->stopClicks = true;
    Panel->addChild(Question);
    Panel->setX((App::LogicalScreenWidth - Question->width()) * 0.5);
    Panel->setY((App::LogicalScreenHeight - Question->height()) * 0.5);
    addChild(Panel);

    // The buttons belong to the dialog, so a strong pointer in their handlers would form a cycle
    // and keep it alive for good.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Adds the button to Panel, so x and y count from the panel's corner, not the screen's.
    auto makeButton = [&](const Images::TexturePtr& texture, const char* id, const char* represents, double x, double y,
                          bool confirmed) {
        auto button = std::make_shared<glim::GlimButton>(nullptr, texture, nullptr, false);
        button->ID = id;
        button->Represents = represents;
        button->setX(x);
        button->setY(y);
        button->ClickHandler = [weak, confirmed](const std::optional<zuvo::Value>&) {
            if (auto self = std::static_pointer_cast<ConfirmDialog>(weak.lock())) self->answer(confirmed);
        };
        Panel->addChild(button);
        return button;
    };
    if (!Message.empty()) {
        // Centres the single button: on a panel 600 wide, a button 200 wide lands at x 200.
        // Without a texture its width counts as 0.
        const double w = Images::ConfirmButton ? double(Images::ConfirmButton->Width) : 0;
        ConfirmButton = makeButton(Images::ConfirmButton, "ConfirmButton", "dialog ok", (Question->width() - w) / 2,
                                   CONFIRM_Y, true);
        // CancelButton stays null for a message, so code that uses it must check first.
        return;
    }
    CancelButton = makeButton(Images::CancelButton, "CancelButton", "dialog cancel", CANCEL_X, CANCEL_Y, false);
    ConfirmButton = makeButton(Images::ConfirmButton, "ConfirmButton", "dialog confirm", CONFIRM_X, CONFIRM_Y, true);
}

// Only the first press counts; Answered stops a second one from playing the click or reporting
// again.
void ConfirmDialog::answer(bool confirmed) {
    if (Answered) return;
    Answered = true;
    Sounds::play(Sounds::Click);
    // Leaving the stage may drop the last other reference, and the members are still needed below.
    auto keep = shared_from_this();
    removeFromParent();
    if (OnDone) {
        // Moved out before the call, so the dialog no longer holds the callback or what it
        // captured. As the dialog has already left its parent, the callback is free to open
        // another one.
        Done done = std::move(OnDone);
        OnDone = nullptr;
        done(confirmed);
    }
}

} // namespace kiwabi
