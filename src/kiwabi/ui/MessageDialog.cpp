/*
 * Builds a modal message card and tears it down when OK is clicked. show constructs the dialog,
 * lays out its children in build and puts it on the stage; showFailure only picks which localised
 * text to hand to show. The children are added backdrop first, then the panel, so the card is
 * drawn over the tap target that fills the logical screen. A click on OK reaches dismiss through a
 * weak reference. Dismissed makes that path run once, and the callback comes last, after the
 * dialog has left its parent.
 */
#include "kiwabi/ui/MessageDialog.h"

#include <cerrno>
#include <cmath>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/vector/Shape.h"
#include "platform/vector/TextField.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace {

constexpr std::uint32_t TEXT_COLOUR = 0x3B4A6B, BORDER_COLOUR = 0xBFDDF2;

std::shared_ptr<glim::GlimImage> line(const std::string& s) {
    platform::vector::TextFormat f("Arial", MessageDialog::TEXT_SIZE, TEXT_COLOUR, true);
    auto image = glim::GlimImage::fromText(s, f, true);
    image->interactive = false;
    return image;
}

// An image without bounds counts as width 0, so its text is taken to fit and is neither split nor
// shrunk.
double widthOf(const std::shared_ptr<glim::GlimImage>& image) {
    auto b = image->getLocalBounds();
    return b ? b->width : 0;
}

} // namespace

std::shared_ptr<MessageDialog> MessageDialog::show(const std::string& text, Done onDone) {
    auto dialog = std::make_shared<MessageDialog>(text, std::move(onDone));
    // Must follow make_shared: build calls weak_from_this, which gives an empty pointer inside the
    // constructor and would leave the OK button without effect.
    dialog->build();
    if (Kiwabi::GameStage) Kiwabi::GameStage->addChild(dialog);
    return dialog;
}

std::shared_ptr<MessageDialog> MessageDialog::showFailure(const platform::Status& failure,
                                                          const std::string& noSpaceKey, const std::string& otherKey,
                                                          Done onDone) {
    const bool full = failure.code() == ENOSPC || failure.code() == EDQUOT;
    return show(zuvo::L[full ? noSpaceKey : otherKey], std::move(onDone));
}

MessageDialog::MessageDialog(std::string text, Done onDone) : Text(std::move(text)), OnDone(std::move(onDone)) {
    ID = "MessageDialog";
    Represents = "message " + Text;
    stopClicks = true;
}

void MessageDialog::build() {
    Blocker = std::make_shared<glim::GlimTapTarget>(Kiwabi::LogicalScreenWidth, Kiwabi::LogicalScreenHeight);
    Blocker->ID = "Blocker";
    Blocker->Represents = "dialog backdrop";
    addChild(Blocker);

    Panel = std::make_shared<glim::GlimObjectContainer>();
    Panel->ID = "Panel";
    // The look of the confirmation dialog: a white card with a light blue edge and a shadow.
    auto card = platform::vector::Shape::create();
    auto& g = card->graphics();
    g.beginFill(0x000000, 0.14);
    g.drawRoundRect(4, 12, PANEL_WIDTH, PANEL_HEIGHT - 2, 76);
    g.endFill();
    g.lineStyle(8, BORDER_COLOUR);
    g.beginFill(0xFFFFFF);
    g.drawRoundRect(4, 4, PANEL_WIDTH, PANEL_HEIGHT, 76);
    g.endFill();
    auto background = glim::GlimImage::fromDisplayObject(card, true);
    background->ID = "MessagePanel";
    background->stopClicks = true;
    Panel->addChild(background);

    // One line, or two split at the space nearest the middle when one is too wide; a line
    // still too wide is drawn smaller.
    std::vector<std::string> texts{Text};
    if (widthOf(line(Text)) > TEXT_WIDTH) {
        // Positions are byte offsets. For "ab cd efgh" (10 bytes, middle 5) the spaces at 2 and 5
        // lie 3 and 0 away, so the split is at 5. On a tie the earlier space stays, and a text
        // without spaces remains one line.
        std::size_t best = std::string::npos;
        for (std::size_t at = Text.find(' '); at != std::string::npos; at = Text.find(' ', at + 1))
            if (best == std::string::npos ||
                std::abs(double(at) - Text.size() / 2.0) < std::abs(double(best) - Text.size() / 2.0))
                best = at;
        if (best != std::string::npos) texts = {Text.substr(0, best), Text.substr(best + 1)};
    }
    const double lineHeight = TEXT_SIZE * 1.3;
    // Centres the block of lines in a band 130 high that starts at 30. With a line height of 44.2,
    // one line starts at 72.9; two start at 50.8 and 95.
    double y = 30 + (130 - lineHeight * texts.size()) / 2;
    for (const auto& t : texts) {
        auto image = line(t);
        double w = widthOf(image);
        if (w > TEXT_WIDTH) {
            image->setScaleX(TEXT_WIDTH / w);
            image->setScaleY(TEXT_WIDTH / w);
            w = TEXT_WIDTH;
        }
        image->ID = "MessageText";
        image->Represents = "message text " + t;
        image->setX(4 + (PANEL_WIDTH - w) / 2);
        image->setY(y);
        y += lineHeight;
        Panel->addChild(image);
        Lines.push_back(image);
    }

    OKButton = std::make_shared<glim::GlimButton>(nullptr, Images::ConfirmButton, nullptr, false);
    OKButton->ID = "MessageOKButton";
    OKButton->Represents = "message ok";
    const auto okBounds = OKButton->getLocalBounds();
    OKButton->setX(4 + (PANEL_WIDTH - (okBounds ? okBounds->width : 0)) / 2);
    OKButton->setY(175);
    // The dialog owns the button and the button owns this handler, so a shared pointer captured
    // here would form a cycle and the dialog would never be freed.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    OKButton->ClickHandler = [weak](const std::optional<zuvo::Value>&) {
        if (auto self = std::static_pointer_cast<MessageDialog>(weak.lock())) self->dismiss();
    };
    Panel->addChild(OKButton);

    Panel->setX((Kiwabi::LogicalScreenWidth - PANEL_WIDTH) * 0.5);
    Panel->setY((Kiwabi::LogicalScreenHeight - PANEL_HEIGHT) * 0.5);
    addChild(Panel);
}

void MessageDialog::dismiss() {
    if (Dismissed) return;
    Dismissed = true;
    Sounds::play(Sounds::Click);
    // Detaching may release the parent's reference, and OnDone is still read after it.
    auto keep = shared_from_this();
    removeFromParent();
    if (OnDone) {
        // Emptying the member before the call means the dialog no longer holds the callback or its
        // captures while it runs.
        Done done = std::move(OnDone);
        OnDone = nullptr;
        done();
    }
}

} // namespace kiwabi
