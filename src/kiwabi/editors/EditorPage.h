#pragma once
// What the settings editor and the collection editor share: a list that scrolls up and down
// under the back button, and the back button in the top-left corner, which the back key
// also presses.
#include <functional>
#include <memory>
#include <string>

namespace glim {
class GlimButton;
class GlimObjectContainer;
class GlimTouchScroller;
} // namespace glim

namespace kiwabi {

class EditorPage {
public:
    static constexpr double SCROLLER_X = 40, SCROLLER_Y = 40, VIEW_WIDTH = 748;
    static constexpr double BACK_X = 0, BACK_Y = 10;

    // The list, VIEW_WIDTH wide and reaching the bottom of the screen, added to the page.
    static std::shared_ptr<glim::GlimTouchScroller> addList(glim::GlimObjectContainer& page,
                                                            const std::string& represents);
    // The back button, added to the page; a click and the back key both call back.
    static std::shared_ptr<glim::GlimButton> addBackButton(glim::GlimObjectContainer& page,
                                                           const std::string& represents,
                                                           std::function<void()> back);
};

} // namespace kiwabi
