// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ZuvoButton.h"

#include <algorithm>
#include <cmath>

#include "platform/Clock.h"
#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/UIEvent.h"
#include "zuvo/ui/ZuvoPanel.h"
#include "zuvo/ui/ZuvoStaticText.h"

namespace zuvo {

namespace vec = platform::vector;
using SM = StyleManager;

namespace {
// Builds three pictures of one button, stacks them as children and shows just the one for the
// current state. redraw builds the up picture first, because buildState settles Width and Height
// there and the hover and down pictures reuse them. Pointer calls from the owner change Pressed
// and Inside, pick the picture through showState and drive Timer, whose ticks go out as
// CLICK_REPEAT. PressTime links pointerDown to click, which decides whether the click was an
// instant one.
const char* prefixOf(ZuvoButton::State s) {
    return s == ZuvoButton::State::Over ? "hover" : s == ZuvoButton::State::Down ? "down" : "";
}
} // namespace

ZuvoButton::ZuvoButton(double width, double height, const std::string& label, IconFactory icon, const Value& style)
    : Label(label), Icon(std::move(icon)), Width(width), Height(height), Style(SM::getStylesheet(style)),
      Timer([this] { repeat(); }) {
    setName("ZuvoButton");
    redraw();
}

ZuvoButton::~ZuvoButton() = default;

std::shared_ptr<ZuvoButton> ZuvoButton::makeImageButton(IconFactory image, const Value& style) {
    return std::make_shared<ZuvoButton>(0, 0, "", std::move(image), style);
}

std::shared_ptr<ZuvoButton> ZuvoButton::makeImageButton(std::shared_ptr<vec::Node> image, const Value& style) {
    // The lambda hands out the same node on every call, which is the case SharedImage covers.
    return makeImageButton(IconFactory([image] { return image; }), style);
}

void ZuvoButton::setLabel(const std::string& label) {
    Label = label;
    redraw();
}

void ZuvoButton::setIcon(IconFactory icon) {
    Icon = std::move(icon);
    redraw();
}

// Puts the text to the right of the icon, both centred on the taller one, and returns the size in
// w and h without the text offsets. A 20 × 20 icon, a 50 × 15 text and a padding of 4 give 74 ×
// 20, with the text at x 24 and y 2.
std::shared_ptr<vec::Group> ZuvoButton::labelPicture(double& w, double& h) {
    auto pic = vec::Group::create("label");
    double pad = SM::number(Style, "iconpadding", 4);
    double tx = SM::number(Style, "textoffsetx", 0), ty = SM::number(Style, "textoffsety", 0);
    std::shared_ptr<ZuvoStaticText> text;
    double textW = 0, textH = 0;
    if (!Label.empty()) {
        text = std::make_shared<ZuvoStaticText>(Label, 0, 0, Value(SM::text(Style, "labelstyle", "buttontext")));
        textW = text->width();
        textH = text->height();
    }
    std::shared_ptr<vec::Node> icon = Icon ? Icon() : nullptr;
    double iconW = 0, iconH = 0;
    if (icon) {
        icon->setAlpha(SM::number(Style, "iconalpha", 1));
        auto b = icon->getBounds(icon.get());
        // The icon shrinks to fit but is never enlarged, and a Width or Height of 0 sets no limit.
        // A 40 × 40 icon in a 100 × 20 button gets the scale 0.5.
        double s = 1;
        if (Width > 0 && b.width > Width) s = std::min(s, Width / b.width);
        if (Height > 0 && b.height > Height) s = std::min(s, Height / b.height);
        icon->setScale(s);
        iconW = b.width * s;
        iconH = b.height * s;
        double tall = std::max(iconH, textH);
        icon->setX(0);
        icon->setY(std::floor((tall - iconH) / 2));
        pic->addChild(icon);
        if (text) {
            text->setX(iconW + pad + tx);
            text->setY(std::floor((tall - textH) / 2) + ty);
        }
        w = iconW + (text ? pad + textW : 0);
        h = tall;
    } else {
        if (text) {
            text->setX(tx);
            text->setY(ty);
        }
        w = textW;
        h = textH;
    }
    if (text) pic->addChild(text);
    return pic;
}

std::shared_ptr<vec::Group> ZuvoButton::buildState(const std::string& prefix, bool up) {
    auto pic = vec::Group::create(prefix.empty() ? "up" : prefix);
    if (SM::flag(Style, "isimagebutton", false)) {
        if (std::shared_ptr<vec::Node> image = Icon ? Icon() : nullptr) {
            // A factory that hands out one picture for every state: it moves to the state shown.
            if (image == ImageNode) SharedImage = true;
            ImageNode = image;
            pic->addChild(image);
        }
        if (up) {
            // Measured while this picture still holds the image; a shared node moves on with the
            // next buildState call.
            auto b = pic->getBounds(pic.get());
            Width = b.right();
            Height = b.bottom();
        }
        Value tform = Style ? Style->get(prefix + "colortform") : Value();
        if (tform.isNumber()) {
            auto v = uint32_t(tform.asNumber());
            // The low byte is the strength, the three above it are red, green and blue. 0xFF000080
            // gives a = 128 / 255, so each channel keeps about 0.498 of its value and red gains
            // 128.
            double a = (v & 0xFF) / 255.0;
            vec::ColorTransform ct;
            ct.redMultiplier = ct.greenMultiplier = ct.blueMultiplier = 1 - a;
            ct.redOffset = ((v >> 24) & 0xFF) * a;
            ct.greenOffset = ((v >> 16) & 0xFF) * a;
            ct.blueOffset = ((v >> 8) & 0xFF) * a;
            pic->setColorTransform(ct);
        }
        return pic;
    }
    if (up) {
        // A size given by the caller wins, then the style's, then the label plus padding. Only a 0
        // is filled in, so a size found once stays through later redraws. A 50 × 15 label with the
        // default paddings gives 70 × 23.
        if (Width == 0) Width = SM::number(Style, "width", 0);
        if (Height == 0) Height = SM::number(Style, "height", 0);
    }
    if (!Label.empty() || Icon) {
        double lw = 0, lh = 0;
        auto label = labelPicture(lw, lh);
        if (up) {
            if (Width == 0) Width = lw + 2 * SM::number(Style, "paddinghorizontal", 10);
            if (Height == 0) Height = lh + 2 * SM::number(Style, "paddingvertical", 4);
        }
        label->setX(std::round((Width - lw) / 2) + SM::stateNumber(Style, prefix, "labeloffsetx", 0));
        label->setY(std::round((Height - lh) / 2) + SM::stateNumber(Style, prefix, "labeloffsety", 0));
        pic->addChild(label);
    }
    ZuvoPanel::drawFrame(pic->graphics(), Style, Width, Height, prefix, 0xA0A0FF, 1);
    return pic;
}

void ZuvoButton::redraw() {
    removeChildren();
    ImageNode.reset();
    SharedImage = false;
    UpPicture = buildState("", true);
    OverPicture = buildState("hover", false);
    DownPicture = buildState("down", false);
    for (int i = 0; i < 3; ++i) Colors[i] = uint32_t(SM::stateNumber(Style, prefixOf(State(i)), "bgcolor", 0xA0A0FF));
    HitArea = vec::Shape::create("hitarea");
    HitArea->graphics().beginFill(0x000000);
    HitArea->graphics().drawRect(0, 0, Width, Height);
    HitArea->graphics().endFill();
    HitArea->setVisible(false); // the area that takes the pointer; never drawn
    addChild(UpPicture);
    addChild(OverPicture);
    addChild(DownPicture);
    addChild(HitArea);
    // Comes last because it needs all three pictures, and because building them leaves a shared
    // image in the down picture.
    showState(Current);
}

const std::shared_ptr<vec::Group>& ZuvoButton::picture(State s) const {
    return s == State::Over ? OverPicture : s == State::Down ? DownPicture : UpPicture;
}

void ZuvoButton::showState(State s) {
    Current = s;
    UpPicture->setVisible(s == State::Up);
    OverPicture->setVisible(s == State::Over);
    DownPicture->setVisible(s == State::Down);
    if (SharedImage && ImageNode && ImageNode->parent() != picture(s).get()) picture(s)->addChild(ImageNode);
}

bool ZuvoButton::hitTest(double x, double y) const {
    return x >= 0 && y >= 0 && x < Width && y < Height;
}

void ZuvoButton::pointerDown() {
    Pressed = true;
    Inside = true;
    PressTime = platform::getTimer();
    showState(State::Down);
    if (SendRepeatEvents) Timer.start(RepeatDelay, RepeatRate);
}

void ZuvoButton::pointerUp() {
    // running() stays true while the timer is paused, so a release outside the button ends the
    // repeats too.
    if (Timer.running()) Timer.reset();
    Pressed = false;
    showState(Inside ? State::Over : State::Up);
}

void ZuvoButton::pointerMove() {
    // A move after the press rules out the instant click, since click ignores a negative
    // PressTime.
    PressTime = -1;
}

void ZuvoButton::pointerOver() {
    Inside = true;
    showState(Pressed ? State::Down : State::Over);
    if (Timer.paused()) Timer.resume();
}

void ZuvoButton::pointerOut() {
    // Pressed is kept, so coming back with the button held shows the down look again and resumes
    // the repeats.
    Inside = false;
    showState(State::Up);
    if (Timer.running()) Timer.pause();
}

void ZuvoButton::click() {
    // Pressed at 1000 and clicked at 1400 is 400 ms, within the default 500, so the event goes
    // out; at 1600 it does not. ClickListener runs in both cases.
    if (PressTime >= 0 && platform::getTimer() - PressTime <= InstantClickTime) {
        UIEvent e(UIEvent::CLICK_INSTANT, this);
        dispatchEvent(e);
    }
    PressTime = -1;
    if (ClickListener) ClickListener(ClickListenerData);
}

void ZuvoButton::repeat() {
    UIEvent e(UIEvent::CLICK_REPEAT, this);
    dispatchEvent(e);
}

} // namespace zuvo
