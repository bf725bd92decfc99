// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/controls/GlimButton.h"

#include <cmath>

#include "glim/events/TouchEvent.h"
#include "glim/texture/GlimTexture.h"

namespace glim {

namespace {
// Halves round up.
double roundHalfUp(double v) {
    // Unlike std::round, which moves halves away from zero, -2.5 gives -2 here and 2.5 gives 3.
    return std::floor(v + 0.5);
}
} // namespace

GlimButton::GlimButton(std::shared_ptr<GlimTexture> label, std::shared_ptr<GlimTexture> normal,
                       std::shared_ptr<GlimTexture> down, bool smoothing)
    : NormalState(std::move(normal)), DownState(std::move(down)) {
    ButtonImage = std::make_shared<GlimImage>(NormalState, smoothing);
    addChild(ButtonImage);
    if (label) {
        LabelImage = std::make_shared<GlimImage>(label, smoothing);
        double nw = NormalState ? double(NormalState->Width) : 0, nh = NormalState ? double(NormalState->Height) : 0;
        // Centres the label on the normal face at whole units: a 33 wide label on a 100 wide face
        // lands at 34, from 33.5. A label larger than the face gets a negative offset, and without
        // a normal face the size counts as 0.
        LabelImage->setX(roundHalfUp((nw - double(label->Width)) / 2));
        LabelImage->setY(roundHalfUp((nh - double(label->Height)) / 2));
        addChild(LabelImage);
    }
    stopClicks = true;
    weakListen(TouchEvent::DOWN, platform::fn(this, &GlimButton::onDown));
    weakListen(TouchEvent::UP, platform::fn(this, &GlimButton::onUp));
    weakListen(TouchEvent::CLICK, platform::fn(this, &GlimButton::onClick));
    // Leaving the button shares the release handler, so a press that slides off does not stay
    // shown as pressed.
    weakListen(TouchEvent::OUT, platform::fn(this, &GlimButton::onUp));
}

void GlimButton::showPressed() {
    // The face's texture field only: the pressed face lies on the normal face's page.
    if (DownState)
        ButtonImage->Texture = DownState;
    else
        ButtonImage->setTint(DownTint);
}

void GlimButton::showNormal() {
    // Both the texture and the tint are reset, since showPressed changes one or the other
    // depending on whether DownState is set.
    ButtonImage->Texture = NormalState;
    ButtonImage->setTint(0xFFFFFF);
}

void GlimButton::onDown(platform::Event&) {
    showPressed();
}
void GlimButton::onUp(platform::Event&) {
    showNormal();
}

void GlimButton::onClick(platform::Event&) {
    if (ClickHandler) {
        Handler handler = ClickHandler; // the handler may replace itself
        handler(ClickContext);
    }
    showNormal();
}

} // namespace glim
