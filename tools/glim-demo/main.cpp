// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a demo scene of the display engine headless and writes it as a PNG:
//   glim-demo [out.png] [--lose-context]
// With --lose-context the GPU context is thrown away before the picture is taken, so the shot
// shows the scene as rebuilt on the new context.
// An opaque background page, images tinted, faded, rotated and mirrored, a nine-slice panel at
// three sizes, text, and an atlas page made from vector art.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"

using namespace glim;
namespace vec = platform::vector;

namespace {

// Draws the outline about the shape's own origin, so setX and setY later place the centre of the
// star and not a corner.
std::shared_ptr<vec::Shape> star(const std::string& name, std::uint32_t colour, double r) {
    auto s = vec::Shape::create(name);
    auto& g = s->graphics();
    g.lineStyle(3, 0x402000);
    g.beginFill(colour);
    for (int i = 0; i <= 10; ++i) {
        // Steps of 36 degrees alternate between the tip radius and 45% of it: for r = 60, tips at
        // 60 and notches at 27. Starting at -90 puts the first tip at the top, since y grows
        // downwards. Step 10 reaches 270 degrees, the starting point again, and closes the
        // outline.
        double a = (i * 36 - 90) * M_PI / 180, rr = i % 2 ? r * 0.45 : r;
        if (i == 0)
            g.moveTo(rr * std::cos(a), rr * std::sin(a));
        else
            g.lineTo(rr * std::cos(a), rr * std::sin(a));
    }
    g.endFill();
    return s;
}

// The art of one atlas page: a star, a ball and a white square for tinting.
std::shared_ptr<vec::Group> sheet() {
    // The names given to the children are the keys by which main later asks the atlas for its
    // textures.
    auto group = vec::Group::create("sheet");
    auto st = star("star", 0xFFD21E, 60);
    // The parts must not overlap on the sheet. The star's tips reach from about 10 to 130 across,
    // the ball covers 150 to 250, and the square starts at 270.
    st->setX(70);
    st->setY(70);
    group->addChild(st);
    auto ball = vec::Shape::create("ball");
    ball->graphics().beginRadialGradientFill({{0, 0x9FE0FF, 1}, {1, 0x1060C0, 1}}, 0, 0, 50, -15, -15);
    ball->graphics().drawCircle(0, 0, 50);
    ball->setX(200);
    ball->setY(70);
    group->addChild(ball);
    auto square = vec::Shape::create("white");
    square->graphics().beginFill(0xFFFFFF);
    square->graphics().drawRoundRect(0, 0, 100, 100, 24);
    square->setX(270);
    square->setY(20);
    group->addChild(square);
    return group;
}

// The gradient runs from 0,0 to 0,h, so the colour changes down the page only. The rectangle
// covers the whole bitmap, leaving none of the black it is created with.
std::shared_ptr<platform::Bitmap> background(int w, int h) {
    auto shape = vec::Shape::create();
    shape->graphics().beginLinearGradientFill({{0, 0xBFE8FF, 1}, {0.7, 0x7CC96B, 1}, {1, 0x4E9E45, 1}}, 0, 0, 0, h);
    shape->graphics().drawRect(0, 0, w, h);
    auto bmp = std::make_shared<platform::Bitmap>(w, h, false, 0xFF000000);
    vec::draw(*shape, *bmp);
    return bmp;
}

std::shared_ptr<platform::Bitmap> panel() {
    // 60 × 60, a 20-unit border: rounded frame, light centre.
    auto shape = vec::Shape::create();
    shape->graphics().lineStyle(6, 0x8A4B16);
    shape->graphics().beginFill(0xFFF4D6);
    // The stroke is 6 wide and centred on the outline, so an inset of 3 makes its outer edge fall
    // exactly on 0 and 60, and nothing is cut off at the bitmap's edge.
    shape->graphics().drawRoundRect(3, 3, 54, 54, 30);
    auto bmp = std::make_shared<platform::Bitmap>(60, 60);
    vec::draw(*shape, *bmp);
    return bmp;
}

} // namespace

int main(int argc, char** argv) {
    std::string out = "glim-demo.png";
    bool lose = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Any argument other than the flag is taken as the output name, and the last one given
        // wins.
        if (a == "--lose-context")
            lose = true;
        else
            out = a;
    }
    // Declared before the window and the stage, which use it, so it is destroyed after them.
    // Nothing runs it in the background: main calls runPending wherever queued work has to be
    // done.
    platform::Loop loop;
    loop.setHeadless(true);
    platform::WindowOptions o;
    o.width = 768;
    o.height = 1024;
    o.headless = true;
    o.loop = &loop;
    auto window = platform::Window::create(o);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", window.error().c_str());
        return 1;
    }
    // The stage's callback stores into this variable by reference, so it must outlive the stage
    // and is declared first.
    std::shared_ptr<platform::gpu::Context> context;
    auto stage = GlimStage::create(**window, [&](auto c) { context = c; });
    // Gives the callback its chance to run. A context still null afterwards is treated as a
    // failure.
    loop.runPending();
    if (!context) {
        std::fprintf(stderr, "no GPU context\n");
        return 1;
    }
    std::printf("%s\n", context->driverInfo().c_str());

    // Fills the whole 768 x 1024 window and is added before the layer, so the rest of the scene
    // lies over it.
    auto bg = std::make_shared<GlimImage>(
        GlimTexture::fromAnything(background(768, 1024), Rectangle{0, 0, 768, 1024}, false));
    stage->addChild(bg);

    auto atlas = GlimTexturePage::fromDisplayObject(sheet());
    auto layer = std::make_shared<GlimObjectContainer>();
    stage->addChild(layer);
    for (int i = 0; i < 5; ++i) {
        auto s = std::make_shared<GlimImage>(atlas->get("star"));
        // The last star, i = 4, stands at x = 660, turned by 72 degrees and with an alpha of 0.2.
        s->setX(100 + i * 140);
        s->setY(120);
        s->setRotation(i * 18);
        s->alpha = 1 - i * 0.2;
        layer->addChild(s);
    }
    std::uint32_t tints[] = {0xFF4040, 0x40C040, 0x4060FF, 0xFFA000, 0xB040FF};
    for (int i = 0; i < 5; ++i) {
        auto w = std::make_shared<GlimImage>(atlas->get("white"));
        // In the art the square starts at its corner while the star is centred on its origin.
        // Starting at 50 rather than 100 therefore puts the middle of each 100-wide square below a
        // star.
        w->setX(50 + i * 140);
        w->setY(260);
        w->setTint(tints[i]);
        layer->addChild(w);
    }
    auto ball = std::make_shared<GlimImage>(atlas->get("ball"));
    ball->setX(190);
    ball->setY(480);
    ball->setHighlight(0x303030);
    layer->addChild(ball);
    auto mirrored = std::make_shared<GlimImage>(atlas->get("star"));
    mirrored->setX(400);
    mirrored->setY(480);
    // The negative horizontal scale mirrors the star, while the size 1.5 is the same in both
    // directions and keeps its proportions.
    mirrored->setScaleX(-1.5);
    mirrored->setScaleY(1.5);
    mirrored->setRotation(-20);
    layer->addChild(mirrored);

    auto panelPage = GlimTexturePage::create(panel(), Rectangle{0, 0, 60, 60}, true, 1);
    // The last rectangle is the stretchable centre of the nine-slice: 20 units in from each edge
    // of the 60-unit panel, leaving borders of 20 all round.
    auto panelTex = panelPage->add("panel", 0, 0, 60, 60, 0, 0, Rectangle{20, 20, 20, 20});
    double scales[][2] = {{1, 1}, {6, 2}, {0.5, 3}};
    double px = 40;
    for (auto& s : scales) {
        auto p = std::make_shared<GlimImage>(panelTex);
        p->setX(px);
        p->setY(640);
        p->setScaleX(s[0]);
        p->setScaleY(s[1]);
        layer->addChild(p);
        // Moves on by the scaled width plus a gap of 40, which places the panels at 40, 140 and
        // 540. The lower limit of 0.67 stands for about 40 units, the width of two borders
        // together, and takes effect for the half-width panel.
        px += 60 * std::max(s[0], 0.67) + 40;
    }
    auto text = GlimImage::fromText("Kiwabi display engine", vec::TextFormat("DejaVu Sans", 40, 0x203040, true));
    text->setX(40);
    text->setY(880);
    layer->addChild(text);

    loop.runPending();
    stage->draw();
    if (lose) {
        // Kept for the comparison below: the rebuild counts as done only when the stage has a
        // context and it is a different one.
        auto before = stage->Context;
        stage->loseContext();
        loop.runPending();
        if (!stage->Context || stage->Context == before) {
            std::fprintf(stderr, "the context was not rebuilt\n");
            return 1;
        }
        std::printf("context lost and rebuilt\n");
    }
    // Taken after the optional context loss, so both modes share the same capture and file
    // writing.
    platform::Bitmap shot = stage->screenCapture();
    cairo_surface_t* s = shot.cairoSurface();
    cairo_status_t status = cairo_surface_write_to_png(s, out.c_str());
    cairo_surface_destroy(s);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", out.c_str(), shot.width(), shot.height());
    // The images leave the stage before the pages holding their textures are disposed.
    stage->removeChildren();
    atlas->dispose();
    panelPage->dispose();
    return 0;
}
