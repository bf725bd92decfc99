// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An invisible rectangle that catches touches: full-screen blockers, enlarged hit areas, the
// scroller's touch surfaces. It stops the touch walk unless told otherwise.
#include "glim/display/GlimObject.h"

namespace glim {

class GlimTapTarget : public GlimObject {
public:
    GlimTapTarget(double width, double height);

    double Width = 0, Height = 0; // whole units

    // Fractions are cut off; negative sizes count as 0.
    void setDims(double width, double height);

    bool touchTest(TouchInfo& info, double localX, double localY) override;
    std::optional<Rectangle> getLocalBounds() override;
};

} // namespace glim
