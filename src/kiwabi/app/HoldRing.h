// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A ring that fills clockwise from twelve o'clock while something is held down: the child
// lock shows it in a corner while Escape is held and round a button pressed for a parent.
//
// Drawn from a few small textures made from vector art when the ring is made: an optional
// dark disc behind it, the pale track, one wedge shared by every step of the fill, a dot
// that rounds both ends, and an optional icon in the middle. The fill is the wedge repeated
// round the centre; the leading wedge turns to the exact angle, so the front moves smoothly.
// The ring owns its texture pages and releases them when it goes.
#include <memory>
#include <vector>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimImage;
class GlimTexture;
} // namespace glim

namespace kiwabi {

class HoldRing : public glim::GlimObjectContainer {
public:
    enum class Icon { None, Power };
    struct Style {
        double Radius = 40; // to the middle of the ring's band, in logical units
        double Thickness = 10;
        std::uint32_t Fill = 0xFFB833;
        std::uint32_t Track = 0xFFFFFF;
        double TrackAlpha = 0.45;
        bool Backdrop = false; // a dark disc behind, so the ring shows on any picture
        Icon Centre = Icon::None;
    };
    static constexpr int STEPS = 40; // wedges round the ring

    // The ring's centre is its origin.
    explicit HoldRing(const Style& style);
    ~HoldRing() override;

    // 0 (empty) to 1 (full).
    void setProgress(double progress);
    double progress() const { return Progress; }

private:
    std::shared_ptr<glim::GlimImage> image(const std::shared_ptr<glim::GlimTexture>& texture, double size);

    Style Look;
    double Progress = -1;
    std::vector<std::shared_ptr<glim::GlimTexture>> Textures; // one page each, released with the ring
    std::vector<std::shared_ptr<glim::GlimImage>> Wedges;     // STEPS full ones, then the leading one
    std::shared_ptr<glim::GlimImage> StartCap, EndCap;
};

} // namespace kiwabi
