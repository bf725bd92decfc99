// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/app/HoldRing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "glim/display/GlimImage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/vector/Shape.h"

namespace kiwabi {

namespace {
// Shows progress as a ring built from stacked images. The constructor renders each shape once into
// a texture, and all wedge images share one texture at different rotations. setProgress then only
// switches images on and off, turns the leading wedge and moves the end cap, so nothing is redrawn
// while the ring fills. The textures are collected in Textures, and the destructor disposes of
// their pages.
constexpr double STEP = 360.0 / HoldRing::STEPS;
constexpr double OVERLAP = 1.5;          // degrees each wedge reaches into the next: no seams
constexpr double WEDGE = STEP + OVERLAP; // the angle one wedge covers
constexpr double START = -90;            // twelve o'clock
constexpr std::uint32_t BACKDROP = 0x1E2A4A;
constexpr double BACKDROP_ALPHA = 0.55;

double rad(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// Points along an arc round (cx, cy), clockwise on the screen from a0 to a1 degrees.
void arc(platform::vector::Graphics& g, double cx, double cy, double r, double a0, double a1, bool move) {
    // One segment for every three degrees, rounded up, and at least two: an arc of 280 degrees
    // gets 94.
    int n = std::max(2, int(std::ceil(std::abs(a1 - a0) / 3)));
    for (int i = 0; i <= n; ++i) {
        double a = rad(a0 + (a1 - a0) * i / n);
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        // Without move the first point is joined to the path so far, which gives the wedge its
        // straight side.
        if (i == 0 && move)
            g.moveTo(x, y);
        else
            g.lineTo(x, y);
    }
}

std::shared_ptr<glim::GlimTexture> texture(const std::shared_ptr<platform::vector::Shape>& art, double size) {
    return glim::GlimTexture::fromDisplayObject(art, glim::Rectangle{0, 0, size, size});
}
} // namespace

HoldRing::HoldRing(const Style& style) : Look(style) {
    ID = "HoldRing";
    interactive = false;
    namespace vec = platform::vector;
    const double r = Look.Radius, half = Look.Thickness / 2;
    const double outer = r + half, inner = r - half;

    if (Look.Backdrop) {
        // The disc's radius is outer + 8, which leaves a margin of 2 units inside the texture.
        double size = 2 * (outer + 10);
        auto disc = vec::Shape::create();
        disc->graphics().beginFill(BACKDROP, BACKDROP_ALPHA);
        disc->graphics().drawCircle(size / 2, size / 2, outer + 8);
        disc->graphics().endFill();
        addChild(image(texture(disc, size), size));
    }

    // Track, wedges and icon share this size and centre, so they line up and a rotated wedge stays
    // on the ring.
    const double size = 2 * (outer + 2), c = size / 2;
    auto track = vec::Shape::create();
    track->graphics().beginFill(Look.Track, Look.TrackAlpha);
    track->graphics().drawCircle(c, c, outer);
    track->graphics().drawCircle(c, c, inner); // even-odd: the hole
    track->graphics().endFill();
    addChild(image(texture(track, size), size));

    auto wedge = vec::Shape::create();
    auto& g = wedge->graphics();
    g.beginFill(Look.Fill);
    // Out along the outer edge and back along the inner one, so that both arcs form a single
    // closed outline.
    arc(g, c, c, outer, 0, WEDGE, true);
    arc(g, c, c, inner, WEDGE, 0, false);
    g.closePath();
    g.endFill();
    auto wedgeTexture = texture(wedge, size);
    // One image more than STEPS: the first STEPS keep their fixed angles, and the last is the
    // leading wedge that setProgress turns.
    for (int i = 0; i <= STEPS; ++i) {
        auto w = image(wedgeTexture, size);
        w->setRotation(START + i * STEP);
        w->visible = false;
        Wedges.push_back(w);
        addChild(w);
    }

    const double dotSize = Look.Thickness + 2;
    auto dot = vec::Shape::create();
    dot->graphics().beginFill(Look.Fill);
    // As wide as the ring is thick, so each dot rounds off an end of the filled part.
    dot->graphics().drawCircle(dotSize / 2, dotSize / 2, half);
    dot->graphics().endFill();
    auto dotTexture = texture(dot, dotSize);
    StartCap = image(dotTexture, dotSize);
    EndCap = image(dotTexture, dotSize);
    for (auto& cap : {StartCap, EndCap}) {
        cap->visible = false;
        addChild(cap);
    }

    if (Look.Centre == Icon::Power) {
        // The power sign: a ring open at the top and a bar through the gap.
        auto icon = vec::Shape::create();
        auto& p = icon->graphics();
        double ir = inner * 0.55;
        p.lineStyle(std::max(3.0, Look.Thickness * 0.6), 0xFFFFFF, 1, vec::CapsStyle::Round);
        // Runs from 40 to 320 degrees past the top, leaving a gap of 80 degrees centred on twelve
        // o'clock for the bar.
        arc(p, c, c, ir, START + 40, START + 320, true);
        p.moveTo(c, c - ir * 1.2);
        p.lineTo(c, c - ir * 0.2);
        addChild(image(texture(icon, size), size));
    }
    setProgress(0);
}

HoldRing::~HoldRing() {
    for (auto& t : Textures)
        if (t && t->Page) t->Page->dispose();
}

std::shared_ptr<glim::GlimImage> HoldRing::image(const std::shared_ptr<glim::GlimTexture>& texture, double size) {
    // The wedge and dot textures come through here repeatedly; listing each once keeps the
    // destructor from disposing of a page again for every image.
    if (texture && std::find(Textures.begin(), Textures.end(), texture) == Textures.end()) Textures.push_back(texture);
    auto img = std::make_shared<glim::GlimImage>(texture, true);
    img->interactive = false;
    img->setOffsetX(size / 2);
    img->setOffsetY(size / 2);
    return img;
}

void HoldRing::setProgress(double progress) {
    // NaN would pass through clamp unchanged, so anything not finite counts as 0 first.
    progress = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
    if (progress == Progress) return;
    Progress = progress;
    const double angle = progress * 360;
    const bool full = progress >= 1;
    // Whole wedges that end before the front; the leading one ends exactly at it. Before the
    // front has gone one wedge, the two round ends alone show the start.
    for (int i = 0; i < STEPS; ++i) {
        // Wedge i covers i * STEP to i * STEP + WEDGE, overlap included, and waits until the front
        // has passed its far end; shown earlier it would stick out beyond the end cap.
        bool show = full || i * STEP + WEDGE <= angle;
        if (Wedges[std::size_t(i)]->visible != show) Wedges[std::size_t(i)]->visible = show;
    }
    auto& lead = Wedges.back();
    // A full circle is closed by the fixed wedges alone, so the leading wedge and both caps are
    // hidden.
    bool leadShown = !full && angle >= WEDGE;
    lead->visible = leadShown;
    // Turned back by its own width, so that its far edge lies at the front and covers the gap
    // after the last whole wedge.
    if (leadShown) lead->setRotation(START + angle - WEDGE);

    bool caps = progress > 0 && !full;
    StartCap->visible = caps;
    EndCap->visible = caps;
    if (caps) {
        StartCap->setX(0);
        StartCap->setY(-Look.Radius);
        // At progress 0.25 the angle is 90, START + 90 is 0, and the cap sits at (Radius, 0),
        // three o'clock.
        EndCap->setX(Look.Radius * std::cos(rad(START + angle)));
        EndCap->setY(Look.Radius * std::sin(rad(START + angle)));
    }
}

} // namespace kiwabi
