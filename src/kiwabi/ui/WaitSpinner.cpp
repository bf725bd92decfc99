// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/ui/WaitSpinner.h"

#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/app/App.h"
#include "zuvo/Time.h"
#include "zuvo/TimeEvent.h"

namespace kiwabi {

namespace {
// Indexed by how many steps a spoke lies behind the bright one, so entry 0 is the bright spoke
// itself.
constexpr std::uint32_t TAIL[] = {0xFFFFFF, 0xCCCCCC, 0x999999, 0x666666, 0x333333};
constexpr double SPINNER_BG_SIZE = 200;
} // namespace

WaitSpinner::WaitSpinner() {
    ID = "WaitSpinner";
}

// C++ keeps the sign of the left operand in %, hence the added SPOKES and the second %. For i = 11
// and current = 1, -10 % 12 is -10, plus 12 gives 2, so that spoke gets 0x999999.
std::uint32_t WaitSpinner::spokeTint(int i, int current) {
    // Spoke i trails the bright one by d steps.
    int d = ((current - i) % SPOKES + SPOKES) % SPOKES;
    return d < 5 ? TAIL[d] : 0x000000;
}

void WaitSpinner::show() {
    if (Instance) return;
    auto spinner = std::make_shared<WaitSpinner>();
    Instance = spinner;
    spinner->build();
    if (App::GameStage) App::GameStage->addChild(spinner);
    // clear has to pass the same object and method to stopFrameListen for the pair to match.
    zuvo::Time::frameListen(platform::fn(spinner, &WaitSpinner::frameUpdate));
}

void WaitSpinner::clear() {
    // The local pointer keeps the spinner alive while it is unregistered and detached; isShown
    // already answers false during both.
    auto spinner = std::move(Instance);
    Instance.reset();
    if (!spinner) return;
    zuvo::Time::stopFrameListen(platform::fn(spinner, &WaitSpinner::frameUpdate));
    spinner->removeFromParent();
}

void WaitSpinner::build() {
    const double w = App::LogicalScreenWidth, h = App::LogicalScreenHeight;
    auto blocker = std::make_shared<glim::GlimTapTarget>(w, h);
    blocker->ID = "WaitSpinnerBlocker";
    blocker->Represents = "waiting, touches blocked";
    addChild(blocker);

    auto bg = std::make_shared<glim::GlimImage>(Images::SpinnerBG, false);
    bg->ID = "SpinnerBG";
    bg->Represents = "waiting spinner";
    // Without a background picture the nominal size stands in, so the position is still worked out
    // from a usable width and height.
    const double bgW = Images::SpinnerBG ? bg->width() : SPINNER_BG_SIZE;
    const double bgH = Images::SpinnerBG ? bg->height() : SPINNER_BG_SIZE;
    bg->setX((w - bgW) * 0.5);
    bg->setY((h - bgH) * 0.5);
    addChild(bg);

    for (int i = 0; i < SPOKES; ++i) {
        auto spoke = std::make_shared<glim::GlimImage>(Images::Spinner, true);
        spoke->ID = "Spoke" + std::to_string(i);
        spoke->setX(w * 0.5);
        spoke->setY(h * 0.5);
        // Twelve steps of 30 degrees make the full circle.
        spoke->setRotation(i * 30);
        Spokes[std::size_t(i)] = spoke;
        addChild(spoke);
    }
    colourSpokes();
}

void WaitSpinner::colourSpokes() {
    for (int i = 0; i < SPOKES; ++i) Spokes[std::size_t(i)]->setTint(spokeTint(i, CurrentSpoke));
}

void WaitSpinner::frameUpdate(zuvo::TimeEvent& e) {
    TimeLeft -= e.UpdateDelta;
    if (TimeLeft > 0) return;
    // Adding RotateTime instead of resetting it carries the remainder over, and a slow frame moves
    // several spokes. With 0.05 left and a delta of 0.4, TimeLeft goes from -0.35 to -0.20, -0.05
    // and 0.10: three steps, but one recolouring.
    while (TimeLeft <= 0) {
        TimeLeft += RotateTime;
        CurrentSpoke = (CurrentSpoke + 1) % SPOKES;
    }
    colourSpokes();
}

} // namespace kiwabi
