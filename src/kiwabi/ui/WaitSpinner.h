// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waiting wheel: a modal overlay on the game stage, above everything, that blocks every
// touch while something slow happens (loading a collection, taking a photo, outlining).
// Twelve spokes round a dark square; the bright spoke and its fading tail of four move on by
// one spoke every RotateTime seconds of the shared clock, so the wheel stands still while the
// clock is paused. At most one exists.
//
//   WaitSpinner::show();   // a second show while one is up does nothing
//   WaitSpinner::clear();  // harmless without a show
#include <array>
#include <cstdint>
#include <memory>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimImage;
}
namespace zuvo {
class TimeEvent;
}

namespace kiwabi {

class WaitSpinner : public glim::GlimObjectContainer {
public:
    static constexpr double RotateTime = 0.15;
    static constexpr int SPOKES = 12;

    static inline std::shared_ptr<WaitSpinner> Instance;
    static void reset() { Instance.reset(); }

    static void show();
    static void clear();
    static bool isShown() { return Instance != nullptr; }

    // The tint of spoke i while spoke current is the bright one.
    static std::uint32_t spokeTint(int i, int current);

    int CurrentSpoke = 0;
    double TimeLeft = RotateTime;
    std::array<std::shared_ptr<glim::GlimImage>, SPOKES> Spokes;

    WaitSpinner();

private:
    void build();
    void colourSpokes();
    void frameUpdate(zuvo::TimeEvent& e);
};

} // namespace kiwabi
