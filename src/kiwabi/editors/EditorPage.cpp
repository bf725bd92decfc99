/*
 * Builds the pieces the editor screens have in common, adds them to the page handed in and returns
 * them for further setup.
 */
#include "kiwabi/editors/EditorPage.h"

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/shell/Kiwabi.h"

namespace kiwabi {

std::shared_ptr<glim::GlimTouchScroller> EditorPage::addList(glim::GlimObjectContainer& page,
                                                             const std::string& represents) {
    // The list takes the height left below SCROLLER_Y: a logical screen height of 1024 gives 984.
    auto list =
        std::make_shared<glim::GlimTouchScroller>(int(VIEW_WIDTH), Kiwabi::LogicalScreenHeight - int(SCROLLER_Y));
    list->ID = "Scroller";
    list->Represents = represents;
    list->setX(SCROLLER_X);
    list->setY(SCROLLER_Y);
    list->ScrollHorizontal = false;
    list->ScrollVertical = true;
    list->ContentWidth = int(VIEW_WIDTH);
    page.addChild(list);
    return list;
}

std::shared_ptr<glim::GlimButton> EditorPage::addBackButton(glim::GlimObjectContainer& page,
                                                            const std::string& represents,
                                                            std::function<void()> back) {
    auto button = std::make_shared<glim::GlimButton>(nullptr, Images::BackButton, nullptr, false);
    button->ID = "BackButton";
    button->Represents = represents;
    button->setX(BACK_X);
    button->setY(BACK_Y);
    // The button copies the callback before the move below empties the parameter; in the other
    // order it would call an empty function. A callback that owns the page would keep the page
    // alive through its own child.
    button->ClickHandler = [back](const std::optional<zuvo::Value>&) { back(); };
    page.addChild(button);
    Kiwabi::BackButtonHandler = std::move(back);
    return button;
}

} // namespace kiwabi
