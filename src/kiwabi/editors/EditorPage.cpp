// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/EditorPage.h"

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimImage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/app/App.h"
#include "platform/vector/Shape.h"
#include "platform/vector/TextFormat.h"

#include <cmath>

namespace kiwabi {

// Makes the parts that the editor pages are put together from. addList and addBackButton place
// their part on the page themselves, while label, textButton and bar return one for the caller to
// place. textButton gets its words from label, so long words shrink there in the same way. label
// and bar switch interaction off for their pictures.
std::shared_ptr<glim::GlimTouchScroller> EditorPage::addList(glim::GlimObjectContainer& page,
                                                             const std::string& represents) {
    auto list =
        std::make_shared<glim::GlimTouchScroller>(int(VIEW_WIDTH), App::LogicalScreenHeight - int(SCROLLER_Y));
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
    // Takes its own copy of back, which has to hold a function: unlike the click of textButton it
    // is called without a check.
    button->ClickHandler = [back](const std::optional<zuvo::Value>&) { back(); };
    page.addChild(button);
    // Moved only now, after the click handler has its copy. This replaces the handler that was set
    // before.
    App::BackButtonHandler = std::move(back);
    return button;
}

std::shared_ptr<glim::GlimImage> EditorPage::label(const std::string& text, double size, double maxWidth,
                                                   std::uint32_t colour, bool bold) {
    platform::vector::TextFormat format("Arial", size, colour, bold, false, platform::vector::TextAlign::Left);
    auto line = glim::GlimImage::fromText(text, format, true);
    // Text of no width is left alone, which keeps the division from running on zero. The new size
    // is rounded down to a quarter: size 26 at 300 wide with room for 200 gives 17.33, so 17.25.
    if (line->width() > maxWidth && line->width() > 0) {
        // Drawn again at the size that fits, rather than scaled, so the letters stay sharp.
        format.size = std::floor(size * maxWidth / line->width() * 4) / 4;
        line = glim::GlimImage::fromText(text, format, true);
    }
    line->interactive = false;
    return line;
}

std::shared_ptr<glim::GlimButton> EditorPage::textButton(const std::string& text, const std::string& represents,
                                                        double maxWidth, std::function<void()> click,
                                                        std::shared_ptr<glim::GlimTexture>& texture,
                                                        std::uint32_t colour) {
    constexpr double PAD = 22, H = 52;
    // The words may use what the padding leaves: of a maxWidth of 300 that is 256.
    auto words = label(text, 26, maxWidth - 2 * PAD, 0xFFFFFF);
    // The bar follows the words and is rounded up to a whole width: words 101.5 wide give 145.5,
    // so 146.
    const double w = std::ceil(words->width() + 2 * PAD);
    auto shape = platform::vector::Shape::create("Bar");
    auto& g = shape->graphics();
    g.beginFill(colour);
    // The corner value equals the height, which rounds the ends fully, as bar does for a negative
    // radius.
    g.drawRoundRect(0, 0, w, H, H);
    g.endFill();
    texture = glim::GlimTexture::fromDisplayObject(shape, glim::Rectangle{0, 0, w, H});
    auto button = std::make_shared<glim::GlimButton>(nullptr, texture, nullptr, true);
    button->Represents = represents;
    // Centred from the real widths, since rounding up can leave a little more than PAD: (146 -
    // 101.5) / 2 is 22.25.
    words->setX((w - words->width()) / 2);
    words->setY((H - words->height()) / 2);
    button->addChild(words);
    button->ClickHandler = [click = std::move(click)](const std::optional<zuvo::Value>&) {
        // An empty click is allowed; the button then does nothing.
        if (click) click();
    };
    return button;
}

// A radius of 0 draws square corners, a negative one takes the height and a positive one is used
// as given: for a bar 200 x 20 the default passes 20, and a radius of 8 passes 8.
std::shared_ptr<glim::GlimImage> EditorPage::bar(double w, double h, std::uint32_t colour, double radius) {
    auto shape = platform::vector::Shape::create("Bar");
    auto& g = shape->graphics();
    g.beginFill(colour);
    if (radius == 0)
        g.drawRect(0, 0, w, h);
    else
        g.drawRoundRect(0, 0, w, h, radius < 0 ? h : radius);
    g.endFill();
    auto image = glim::GlimImage::fromDisplayObject(shape, true, glim::Rectangle{0, 0, w, h});
    image->interactive = false;
    return image;
}

} // namespace kiwabi
