// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A push button with four looks (up, over, down, and the hit area), a label and an icon,
// an instant-click event, optional repeats while held, and a click listener. Pointer
// input reaches it through its owner, which hit-tests the button's Width × Height.
#include <functional>
#include <memory>
#include <string>

#include "platform/EventDispatcher.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "zuvo/Dict.h"
#include "zuvo/ui/ZuvoRepeatTimer.h"
#include "zuvo/ui/ZuvoWidget.h"

namespace zuvo {

class ZuvoButton : public platform::vector::Group, public platform::EventDispatcher, public ZuvoWidget {
public:
    using IconFactory = std::function<std::shared_ptr<platform::vector::Node>()>;
    enum class State { Up, Over, Down };

    static inline double InstantClickTime = 500, RepeatDelay = 500, RepeatRate = 100;

    ZuvoButton(double width, double height, const std::string& label = "", IconFactory icon = nullptr,
               const Value& style = "button");
    ~ZuvoButton() override;
    // A button of size 0 × 0 without label, showing the image (tinted per state as the style says).
    static std::shared_ptr<ZuvoButton> makeImageButton(std::shared_ptr<platform::vector::Node> image,
                                                       const Value& style = "imagebutton");
    static std::shared_ptr<ZuvoButton> makeImageButton(IconFactory image, const Value& style = "imagebutton");

    void setLabel(const std::string& label);
    void setIcon(IconFactory icon);
    void redraw() override;

    // Pointer input, in the button's own coordinates.
    bool hitTest(double x, double y) const;
    void pointerDown();
    void pointerUp();
    void pointerMove();
    void pointerOver();
    void pointerOut();
    void click();

    State state() const { return Current; }
    const std::shared_ptr<platform::vector::Group>& picture(State s) const;

    std::string Label;
    IconFactory Icon;
    double Width, Height;
    bool SendRepeatEvents = false;
    std::function<void(const Value&)> ClickListener;
    Value ClickListenerData;
    Dict::Ptr Style;

private:
    void showState(State s);
    std::shared_ptr<platform::vector::Group> buildState(const std::string& prefix, bool up);
    std::shared_ptr<platform::vector::Group> labelPicture(double& w, double& h);
    void repeat();
    std::shared_ptr<platform::vector::Group> UpPicture, OverPicture, DownPicture;
    std::shared_ptr<platform::vector::Shape> HitArea;
    std::shared_ptr<platform::vector::Node> ImageNode;
    bool SharedImage = false;
    uint32_t Colors[3] = {0, 0, 0};
    State Current = State::Up;
    bool Inside = false, Pressed = false;
    std::int64_t PressTime = -1;
    ZuvoRepeatTimer Timer;
};

} // namespace zuvo
