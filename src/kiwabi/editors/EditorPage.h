// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the settings editor and the collection editor share: a list that scrolls up and down
// under the back button, and the back button in the top-left corner, which the back key
// also presses.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace glim {
class GlimButton;
class GlimImage;
class GlimObjectContainer;
class GlimTexture;
class GlimTouchScroller;
} // namespace glim

namespace kiwabi {

class EditorPage {
public:
    static constexpr double SCROLLER_X = 40, SCROLLER_Y = 40, VIEW_WIDTH = 748;
    static constexpr double BACK_X = 0, BACK_Y = 10;
    // The list's first card or row starts this far down, clear of the back button.
    static constexpr double TOP_MARGIN = 80;
    static constexpr std::uint32_t TEXT_COLOUR = 0x3B4A6B;

    // The list, VIEW_WIDTH wide and reaching the bottom of the screen, added to the page.
    static std::shared_ptr<glim::GlimTouchScroller> addList(glim::GlimObjectContainer& page,
                                                            const std::string& represents);
    // The back button, added to the page; a click and the back key both call back.
    static std::shared_ptr<glim::GlimButton> addBackButton(glim::GlimObjectContainer& page,
                                                           const std::string& represents,
                                                           std::function<void()> back);
    // A line of text in the pages' look, drawn smaller when it would be wider than maxWidth.
    static std::shared_ptr<glim::GlimImage> label(const std::string& text, double size, double maxWidth,
                                                  std::uint32_t colour = TEXT_COLOUR, bool bold = true);
    // A button of a few words on a rounded bar: the text in white on colour, at most maxWidth
    // wide. The bar's texture is the caller's to release (texture) when the page closes.
    static std::shared_ptr<glim::GlimButton> textButton(const std::string& text, const std::string& represents,
                                                        double maxWidth, std::function<void()> click,
                                                        std::shared_ptr<glim::GlimTexture>& texture,
                                                        std::uint32_t colour = 0x3E7BD6);
    // A plain rounded bar w x h in one colour (meters are scaled along x); its corners round
    // by radius, by default fully (a pill).
    static std::shared_ptr<glim::GlimImage> bar(double w, double h, std::uint32_t colour, double radius = -1);
};

} // namespace kiwabi
