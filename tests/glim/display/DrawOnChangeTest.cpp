// SPDX-License-Identifier: GPL-3.0-or-later
// The stage presents a frame only when its picture differs from the one last presented:
// counted on a real context (Mesa's software renderer), frame by frame through the loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StageFixture.h"
#include "glim/lines/GlimLine.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/particles/GlimParticles.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/ResizeEvent.h"
#include "platform/gpu/VertexBuffer.h"
#include "zuvo/Dict.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

using namespace glim;
using glimtest::colourNear;

namespace {

class DrawOnChange : public glimtest::StageFixture {
protected:
    void SetUp() override {
        makeStage(0);
        // Error checking makes every call at once (to name the caller of a failing one), which
        // draws every frame.
        stage->setErrorChecking(false);
        bitmap = std::make_shared<platform::Bitmap>(16, 16, true, 0xFF00FF00);
        green = GlimTexture::fromAnything(TextureSource(bitmap), Rectangle{0, 0, 16, 16}, true);
        red = solidTexture(16, 16, 0xFFFF0000);
        layer = std::make_shared<GlimObjectContainer>();
        stage->addChild(layer);
        a = std::make_shared<GlimImage>(green);
        a->setX(10);
        a->setY(10);
        b = std::make_shared<GlimImage>(red);
        b->setX(20);
        b->setY(14);
        line = std::make_shared<GlimLine>(16, 4, 0x0000FF);
        line->addPoint(100, 100);
        line->addPoint(140, 100);
        layer->addChild(a);
        layer->addChild(b);
        layer->addChild(line);
    }
    // Frames presented while n frames run.
    int presented(int n) {
        auto before = stage->FramesPresented;
        auto presents = stage->Context->presentCount();
        frame(n);
        EXPECT_EQ(stage->FramesPresented - before, stage->Context->presentCount() - presents);
        return int(stage->FramesPresented - before);
    }

    std::shared_ptr<platform::Bitmap> bitmap;
    std::shared_ptr<GlimTexture> green, red;
    std::shared_ptr<GlimObjectContainer> layer;
    std::shared_ptr<GlimImage> a, b;
    std::shared_ptr<GlimLine> line;
};

TEST_F(DrawOnChange, StillTreePresentsOnceThenNothing) {
    auto runs = stage->FramesRun;
    EXPECT_EQ(presented(1), 1);
    EXPECT_EQ(presented(100), 0);
    EXPECT_EQ(stage->FramesRun - runs, 101u); // every frame was asked for and walked
    // What the window shows is the tree as it stands.
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 12, 12), 0xFF00FF00));
    EXPECT_TRUE(colourNear(pixel(shot, 30, 24), 0xFFFF0000));
}

TEST_F(DrawOnChange, EachKindOfChangePresentsOneFrame) {
    struct Case {
        const char* what;
        std::function<void()> change;
        int frames; // presented by the change
    };
    const std::vector<Case> cases = {
        {"x", [&] { a->setX(11); }, 1},
        {"y", [&] { a->setY(11); }, 1},
        {"x set to the value it has", [&] { a->setX(a->x()); }, 0},
        {"scaleX", [&] { a->setScaleX(1.5); }, 1},
        {"scaleY", [&] { a->setScaleY(0.5); }, 1},
        {"rotation", [&] { a->setRotation(30); }, 1},
        {"offsetX (pivot)", [&] { a->setOffsetX(2); }, 1},
        {"offsetY (pivot)", [&] { a->setOffsetY(2); }, 1},
        {"alpha", [&] { a->alpha = 0.5; }, 1},
        {"alpha of a container", [&] { layer->alpha = 0.75; }, 1},
        {"tint", [&] { a->setTint(0xFFCCAA); }, 1},
        {"tint set to the value it has", [&] { a->setTint(0xFFFFFF); }, 0},
        {"shade", [&] { b->setShade(0.5); }, 1},
        {"highlight", [&] { b->setHighlight(0x202020); }, 1},
        {"visible", [&] { b->visible = false; }, 1},
        {"texture", [&] { a->setTexture(red); }, 1},
        {"order", [&] { layer->setChildIndex(a, 1); }, 1},
        {"child added", [&] { layer->addChild(std::make_shared<GlimImage>(red)); }, 1},
        {"child removed", [&] { layer->removeChild(b); }, 1},
        {"line grew", [&] { line->addPoint(150, 120); }, 1},
        {"line colour", [&] { line->setColor(0xFF00FF); }, 1},
        {"stage scale", [&] { stage->setScaleX(2); }, 1},
        {"background colour", [&] { stage->setBackgroundColor(0x334455); }, 1},
        {"texture reloaded",
         [&] {
             bitmap->fillRect(0, 0, 16, 16, 0xFF0000FF);
             green->Page->updateContents();
         },
         1},
        {"window resized",
         [&] {
             platform::ResizeEvent e(W, H);
             loop.dispatchEvent(e);
         },
         1},
        {"window exposed",
         [&] {
             platform::Event e(platform::Loop::EXPOSED);
             loop.dispatchEvent(e);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown(); // a fresh scene for each case
        SetUp();
        EXPECT_EQ(presented(1), 1);
        EXPECT_EQ(presented(3), 0);
        c.change();
        loop.runPending(); // uploads that were posted
        EXPECT_EQ(presented(5), c.frames);
    }
}

TEST_F(DrawOnChange, ChangeBackAndForthWithinAFramePresentsNothing) {
    presented(1);
    a->setX(50);
    a->setX(10);
    EXPECT_EQ(presented(1), 0);
}

TEST_F(DrawOnChange, TweenPresentsEveryFrameItRunsAndStopsWhenItEnds) {
    presented(1);
    bool done = false;
    // Half a second of the clock: as many frames as the loop's rate gives it.
    int steps = int(0.5 * loop.frameRate() + 0.5);
    zuvo::EaseAny::start(a, zuvo::Easers::linear, 0.5, [&](auto) { done = true; })->add("x", 10, 90);
    int moved = 0, ran = 0;
    while (!done && ran < 10 * steps) {
        double x = a->x();
        int shown = presented(1);
        // A frame that moved the image presents it; one that does not (the GPU takes positions
        // as 32-bit floats, so the last hundred-millionth of a unit is no move) presents nothing.
        EXPECT_EQ(shown, float(a->x()) != float(x) ? 1 : 0) << "frame " << ran;
        moved += shown;
        ++ran;
    }
    ASSERT_TRUE(done);
    EXPECT_NEAR(moved, steps, 1);
    EXPECT_EQ(a->x(), 90);
    EXPECT_EQ(presented(30), 0);
}

TEST_F(DrawOnChange, EmitterPresentsWhileItHasLiveParticles) {
    presented(1);
    // A burst: D 0.4 s, two slices (W 0.4 s, P 0.8 s), lifetime 0.1 s, all particles dead at
    // 1.2 s; it removes itself once its clock passes 1.6 s.
    auto p = GlimParticles::create(solidTexture(8, 8, 0xFFFFFFFF),
                                   zuvo::Value(zuvo::Dict::fromObject(nlohmann::json{
                                       {"number", 20}, {"duration", 0.4}, {"granularity", 2}, {"seed", 3}})));
    auto burst = std::make_shared<GlimEmitter>(p, 0.1);
    burst->setX(100);
    burst->setY(80);
    stage->addChild(burst);
    const double fps = loop.frameRate();
    // While its particles live, every frame moves them.
    int live = int(1.1 * fps);
    EXPECT_EQ(presented(live), live);
    // Once every particle is past its life nothing is drawn any more, whether or not the
    // emitter is still in the tree.
    frame(int(0.2 * fps));
    EXPECT_EQ(presented(int(0.3 * fps)), 0);
    frame(int(0.5 * fps));
    EXPECT_EQ(burst->parent(), nullptr);
    EXPECT_EQ(presented(10), 0);

    // An emitter that never stops presents every frame once its particles show.
    auto forever = std::make_shared<GlimEmitter>(p);
    stage->addChild(forever);
    // Its first frames may have no particle born yet: nothing to show.
    int waited = 0;
    while (presented(1) == 0 && waited < int(0.4 * fps)) ++waited;
    EXPECT_LT(waited, int(0.4 * fps));
    EXPECT_EQ(presented(int(2 * fps)), int(2 * fps));
}

TEST_F(DrawOnChange, ContextLossPresentsAgainWithTheSamePicture) {
    presented(1);
    EXPECT_EQ(presented(5), 0);
    auto before = capture();
    auto old = stage->Context;
    stage->loseContext();
    loop.runPending();
    ASSERT_NE(stage->Context, old);
    EXPECT_EQ(presented(1), 1);
    EXPECT_EQ(presented(10), 0);
    auto after = capture();
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 7) ASSERT_EQ(pixel(after, x, y), pixel(before, x, y)) << x << "," << y;
}

TEST_F(DrawOnChange, AlwaysDrawPresentsEveryFrame) {
    stage->AlwaysDraw = true;
    EXPECT_EQ(presented(20), 20);
    stage->AlwaysDraw = false;
    EXPECT_EQ(presented(20), 1); // the first recorded frame: what the window shows is not known
}

TEST_F(DrawOnChange, ACaptureDoesNotDisturbWhatIsKnownShown) {
    presented(1);
    capture(); // draws into the back buffer, presents nothing
    EXPECT_EQ(presented(5), 0);
    b->setX(60);
    capture();
    EXPECT_EQ(presented(5), 1);
}

TEST_F(DrawOnChange, AFailingChildIsDisabledAndTheRestPresented) {
    // A leaf whose draw fails is left out by its parent, as when every call is made at once.
    struct Broken : GlimObject {
        void render(const Matrix3D&, double) override {
            stage()->Context->setFragmentConstants(9, nullptr, 1); // out of range: throws
        }
    };
    auto broken = std::make_shared<Broken>();
    layer->addChild(broken);
    EXPECT_EQ(presented(1), 1);
    EXPECT_FALSE(broken->canRender);
    EXPECT_EQ(presented(5), 0);
    EXPECT_TRUE(colourNear(pixel(capture(), 12, 12), 0xFF00FF00));
}

} // namespace

// A frame that changed in a few places is drawn only there, over the last one: what the
// window gets must be exactly what drawing the whole tree again gives.
class PartialRedraw : public DrawOnChange {
protected:
    // The back buffer as presented against the whole tree drawn anew; true when they match.
    ::testing::AssertionResult matchesWholeRedraw() {
        auto shown = stage->Context->readPixels();
        auto whole = capture(); // draws into the back buffer: the next frame is drawn whole
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if ((shown[std::size_t(y) * W + std::size_t(x)] | 0xFF000000u) != pixel(whole, x, y))
                    return ::testing::AssertionFailure()
                           << "at " << x << "," << y << std::hex << " shown " << shown[std::size_t(y) * W + x]
                           << " whole " << pixel(whole, x, y);
        return ::testing::AssertionSuccess();
    }
    bool drawnInPart() const { return !stage->Context->lastDamage().empty(); }
    // The first frame that could be drawn in part tries whether the back buffer survives a
    // present, and is drawn whole.
    void firstChangeDrawnWhole() {
        frame(1);
        line->setColor(0x00FF00);
        EXPECT_EQ(presented(1), 1);
        EXPECT_FALSE(drawnInPart());
    }
};

TEST_F(PartialRedraw, EachChangeShowsWhatAWholeRedrawShows) {
    enum Way { Part, Whole, Either };
    struct Case {
        const char* what;
        std::function<void()> change;
        Way way;
    };
    const std::vector<Case> cases = {
        {"move", [&] { a->setX(40); }, Part},
        {"move onto another", [&] { b->setX(12); }, Part},
        {"move under another", [&] { a->setX(22); }, Part},
        {"rotation", [&] { b->setRotation(33); }, Part},
        {"alpha", [&] { a->alpha = 0.5; }, Part},
        {"tint", [&] { b->setTint(0x80C0FF); }, Part},
        {"hidden", [&] { b->visible = false; }, Part},
        {"removed", [&] { layer->removeChild(a); }, Part},
        {"added", [&] {
             auto c = std::make_shared<GlimImage>(red);
             c->setX(150);
             c->setY(20);
             layer->addChild(c);
         },
         Part},
        {"order", [&] { layer->setChildIndex(b, 0); }, Part},
        {"texture swapped", [&] { a->setTexture(red); }, Part},
        {"texture reloaded",
         [&] {
             bitmap->fillRect(0, 0, 16, 16, 0xFF0000FF);
             green->Page->updateContents();
         },
         Either},
        {"line grew", [&] { line->addPoint(150, 120); }, Either},
        {"two far apart", [&] { a->setY(120), b->setX(170); }, Part},
        {"the whole stage covered", [&] { layer->addChild(image("big", W, H, 0x80402010)); }, Whole},
        {"background colour", [&] { stage->setBackgroundColor(0x334455); }, Whole},
        {"window resized",
         [&] {
             platform::ResizeEvent e(W, H);
             loop.dispatchEvent(e);
         },
         Whole},
        {"context lost", [&] { stage->loseContext(); }, Whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        firstChangeDrawnWhole();
        c.change();
        loop.runPending();
        EXPECT_EQ(presented(1), 1);
        if (c.way != Either) EXPECT_EQ(drawnInPart(), c.way == Part);
        EXPECT_TRUE(matchesWholeRedraw());
        // And the next changes, drawn over frames that were themselves drawn in part.
        frame(1);
        line->setY(line->y() + 3);
        EXPECT_EQ(presented(1), 1);
        line->setX(line->x() - 5);
        EXPECT_EQ(presented(1), 1);
        EXPECT_TRUE(matchesWholeRedraw());
    }
}

TEST_F(PartialRedraw, MovingThingsFrameAfterFrame) {
    // A tween, particles and an image in a surface placed away from the window's corner.
    stage->setViewport(Rectangle{24, 12, W - 48, H - 24});
    stage->Context->setSurfacePosition(24, 12);
    auto p = GlimParticles::create(solidTexture(4, 4, 0xFFFFFF00),
                                   zuvo::Value(zuvo::Dict::fromObject(nlohmann::json{
                                       {"number", 6}, {"duration", 0.5}, {"velocityy", -30}, {"seed", 7}})));
    auto stars = std::make_shared<GlimEmitter>(p);
    stars->setX(60);
    stars->setY(90);
    layer->addChildAt(stars, 0);
    zuvo::EaseAny::start(a, zuvo::Easers::linear, 1.0)->add("x", 10, 90);
    const int W2 = W - 48, H2 = H - 24;
    int parts = 0;
    for (int i = 0; i < 40; ++i) {
        frame(1); // drawn whole: the check before drew into the back buffer
        EXPECT_EQ(presented(1), 1);
        parts += drawnInPart();
        auto shown = stage->Context->readPixels();
        auto whole = capture();
        ASSERT_EQ(shown.size(), std::size_t(W2) * H2);
        for (int y = 0; y < H2; ++y)
            for (int x = 0; x < W2; ++x)
                ASSERT_EQ(shown[std::size_t(y) * W2 + std::size_t(x)] | 0xFF000000u, pixel(whole, x, y))
                    << "frame " << i << " at " << x << "," << y;
    }
    EXPECT_GT(parts, 20);
}

TEST_F(PartialRedraw, AlwaysDrawAndSwitchedOffDrawWhole) {
    frame(1);
    stage->AlwaysDraw = true;
    a->setX(40);
    EXPECT_EQ(presented(1), 1);
    EXPECT_FALSE(drawnInPart());
    stage->AlwaysDraw = false;
    stage->Context->enablePartialRedraw(false);
    frame(1);
    a->setX(50);
    EXPECT_EQ(presented(1), 1);
    EXPECT_FALSE(drawnInPart());
    stage->Context->enablePartialRedraw(true);
    firstChangeDrawnWhole();
    a->setX(60);
    EXPECT_EQ(presented(1), 1);
    EXPECT_TRUE(drawnInPart());
    EXPECT_TRUE(matchesWholeRedraw());
}

TEST_F(PartialRedraw, ABurstTooBigToKeepACopyOfIsDrawnWhole) {
    // 1000 particles of 4 vertices of 21 floats: more than a buffer keeps a copy of.
    auto p = GlimParticles::create(solidTexture(4, 4, 0xFFFFFF00),
                                   zuvo::Value(zuvo::Dict::fromObject(nlohmann::json{
                                       {"number", 1000}, {"duration", 0.5}, {"velocityy", -30}, {"seed", 7}})));
    auto burst = std::make_shared<GlimEmitter>(p);
    burst->setX(60);
    burst->setY(90);
    layer->addChildAt(burst, 0);
    firstChangeDrawnWhole();
    // The burst moves on by itself: where it reaches is not known, so the frame is drawn whole.
    EXPECT_EQ(presented(1), 1);
    EXPECT_FALSE(drawnInPart());
    EXPECT_TRUE(matchesWholeRedraw());
    // Only small buffers are copied.
    EXPECT_FALSE(stage->Context->createVertexBuffer(4000, 21)->keepsCopy());
    EXPECT_TRUE(stage->Context->createVertexBuffer(100, 21)->keepsCopy());
}

TEST_F(PartialRedraw, ABackdropIsRedrawnInPiecesAndWhatItHidesIsLeftOut) {
    // An opaque backdrop over the whole stage, drawn texel for pixel, with a small picture
    // under it and one over it.
    auto under = image("under", 8, 8, 0xFF00FFFF);
    under->setX(30);
    under->setY(30);
    auto backdrop = image(solidBitmap(W, H, 0xFF203040), false);
    backdrop->Smoothing = false;
    layer->addChildAt(backdrop, 0);
    layer->addChildAt(under, 0);
    firstChangeDrawnWhole();
    a->setX(44);
    EXPECT_EQ(presented(1), 1);
    ASSERT_TRUE(drawnInPart());
    auto stats = stage->Context->lastPartStats();
    EXPECT_GE(stats.clipped, 1) << "the backdrop in pieces round the move";
    EXPECT_GE(stats.hidden, 2) << "the clear and the picture under the backdrop";
    EXPECT_GE(stats.paintedOver, 15 * 15) << "the backdrop's pieces under the opaque picture that moved";
    EXPECT_TRUE(matchesWholeRedraw());

    // A change under the backdrop changes no pixel: nothing is presented.
    a->setX(46);
    EXPECT_EQ(presented(1), 1); // drawn whole: the check drew into the back buffer
    under->setX(36);
    EXPECT_EQ(presented(1), 0);
    a->setX(48);
    EXPECT_EQ(presented(1), 1);
    EXPECT_TRUE(matchesWholeRedraw());

    // Seen through a half-transparent backdrop it shows again.
    frame(1);
    backdrop->alpha = 0.5;
    EXPECT_EQ(presented(1), 1);
    frame(1);
    under->setX(20);
    EXPECT_EQ(presented(1), 1);
    EXPECT_TRUE(matchesWholeRedraw());
}

TEST_F(PartialRedraw, ParticlesUnderAnOpaquePictureAreLeftOutOfTheirDraw) {
    // Fading particles spread over a band, the left half of it under an opaque picture drawn
    // after them: the draws go without the hidden ones, whole frames and frames in part alike,
    // and the window must show what drawing everything gives.
    auto p = GlimParticles::create(solidTexture(4, 4, 0xFFFFFF00),
                                   zuvo::Value(zuvo::Dict::fromObject(nlohmann::json{{"number", 40},
                                                                                     {"duration", 2},
                                                                                     {"sourcevaryx", 40},
                                                                                     {"sourcevaryy", 20},
                                                                                     {"velocityy", 0},
                                                                                     {"velocityvaryx", 0},
                                                                                     {"velocityvaryy", 0},
                                                                                     {"endsize", 1},
                                                                                     {"seed", 11}})));
    auto sparks = std::make_shared<GlimEmitter>(p);
    sparks->setX(60);
    sparks->setY(50);
    auto cover = image(solidBitmap(40, 44, 0xFF203040, false), false);
    cover->Smoothing = false;
    cover->setX(20);
    cover->setY(28);
    layer->addChild(sparks);
    layer->addChild(cover);
    frame(90); // every slice has started
    int trimmed = 0, inPart = 0;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presented(1), 1);
        if (drawnInPart()) {
            ++inPart;
            trimmed += stage->Context->lastPartStats().trimmed;
        }
        ASSERT_TRUE(matchesWholeRedraw()); // draws into the back buffer: the next frame is drawn whole
        if (i % 2) frame(1);
    }
    EXPECT_GE(inPart, 4);
    EXPECT_GE(trimmed, inPart) << "each frame in part has a particle draw without its hidden particles";
}
