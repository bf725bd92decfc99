// SPDX-License-Identifier: GPL-3.0-or-later
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <set>

#include "StageFixture.h"
#include "glim/display/GlimProgram.h"
#include "platform/gpu/Program.h"

using namespace glim;
using glimtest::colourNear;

namespace {

// Draws small scenes on a stage, reads the picture back and checks chosen pixels, along with the
// program an image drew with and the stage's own records. SetUp opens a 128 x 96 stage; a test
// that needs another size closes it and opens its own, and NineSlice replaces SetUp to put one
// bordered image in place. The usual path is to set the background, add children, call capture()
// and compare with colourNear, whose last argument is the tolerance. Tests of a lost context call
// loseContext() and then settle() before they look at the new context, its bindings or its
// programs.
class StageRender : public glimtest::StageFixture {
protected:
    void SetUp() override { open(128, 96); }
    // A bitmap whose left half is one colour and right half another.
    static std::shared_ptr<platform::Bitmap> halves(int w, int h, std::uint32_t left, std::uint32_t right) {
        // The whole bitmap is filled with the left colour first, then the right part is painted
        // over it. The width w - w / 2 gives an odd column to the right: for w = 5 the split is 2
        // and 3.
        auto b = solidBitmap(w, h, left);
        b->fillRect(w / 2, 0, w - w / 2, h, right);
        return b;
    }
};

TEST_F(StageRender, ClearsToTheBackgroundColourWithOpaqueAlpha) {
    stage->setBackgroundColor(0xAB336699); // the top byte is not alpha
    EXPECT_EQ(stage->BackgroundAlpha, 1);
    auto shot = capture();
    ASSERT_EQ(shot.width(), W);
    ASSERT_EQ(shot.height(), H);
    // Opposite corners are read so that a clear covering only part of the surface would fail.
    EXPECT_TRUE(colourNear(pixel(shot, 0, 0), 0xFF336699));
    EXPECT_TRUE(colourNear(pixel(shot, W - 1, H - 1), 0xFF336699));
}

TEST_F(StageRender, BackBufferHasNoDepthOrStencil) {
    // The engine draws in list order and tests neither; a depth buffer would only slow the
    // software rasteriser down.
    ready->makeCurrent();
    // Starting at -1 keeps a query that writes nothing from passing as the expected 0.
    GLint depth = -1, stencil = -1;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(stencil, 0);
}

// The stage is reopened at the design size so that the numbers come out whole. The centre (384,
// 512) goes to (0, 0) and the bottom-left corner (0, 1024) to (-1, -1): stage y grows downwards
// while clip y grows upwards, so the matrix has to flip it.
TEST_F(StageRender, ProjectionMapsViewportCornersToClipSpace) {
    close();
    open(768, 1024);
    double cx, cy;
    stage->ModelView.transform(384, 512, cx, cy);
    EXPECT_DOUBLE_EQ(cx, 0);
    EXPECT_DOUBLE_EQ(cy, 0);
    stage->ModelView.transform(0, 1024, cx, cy);
    EXPECT_DOUBLE_EQ(cx, -1);
    EXPECT_DOUBLE_EQ(cy, -1);
}

TEST_F(StageRender, DrawsAnImageAtItsPosition) {
    stage->setBackgroundColor(0x000000);
    stage->addChild(image(solidBitmap(32, 32, 0xFFFF0000), true, 10, 20));
    auto shot = capture();
    // A 32-pixel square at (10, 20) covers x 10 to 41 and y 20 to 51. These two probes are its
    // first and last pixels; the three after them lie one pixel outside the left, right and bottom
    // edges, so a shift of one pixel in either direction fails.
    EXPECT_TRUE(colourNear(pixel(shot, 10, 20), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 41, 51), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 9, 20), 0xFF000000));
    EXPECT_TRUE(colourNear(pixel(shot, 42, 20), 0xFF000000));
    EXPECT_TRUE(colourNear(pixel(shot, 10, 52), 0xFF000000));
}

TEST_F(StageRender, HalfAlphaTintedImageBlendsPremultiplied) {
    stage->setBackgroundColor(0x0000FF);
    auto img = image(solidBitmap(32, 32, 0xFFFFFFFF));
    img->setTint(0xFF8000);
    img->alpha = 0.5;
    stage->addChild(img);
    auto shot = capture();
    // white × (1, 0.5, 0) × 0.5 over blue × 0.5
    EXPECT_TRUE(colourNear(pixel(shot, 16, 16), 0xFF804080, 3));
    // ProgramKind is read after the capture because the drawing has to have happened for it to
    // tell which program was used. Tint and alpha need the multiplying kind.
    EXPECT_EQ(img->ProgramKind, GlimProgram::TexturedMult);
}

// Both the alpha and the tint of a container reach its child: 0.5 × 0.5 = 0.25, and 0.25 × 255 is
// about 64, or 0x40, in green only, since the group's tint removes red and blue from the white
// image.
TEST_F(StageRender, AlphaMultipliesDownTheTree) {
    stage->setBackgroundColor(0x000000);
    auto group = std::make_shared<GlimObjectContainer>();
    group->alpha = 0.5;
    group->setTint(0x00FF00);
    auto img = image(solidBitmap(16, 16, 0xFFFFFFFF));
    img->alpha = 0.5;
    group->addChild(img);
    stage->addChild(group);
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 8, 8), 0xFF004000, 3)); // green at a quarter
}

TEST_F(StageRender, OpaquePageWritesWithoutBlendingUnlessFaded) {
    // Half-transparent texels on a page marked opaque: written as they are when fully opaque,
    // blended once alpha drops below 1.
    stage->setBackgroundColor(0x00FF00);
    auto bmp = solidBitmap(16, 16, 0x80FF0000);
    auto img = image(bmp, false);
    stage->addChild(img);
    auto shot = capture();
    // The unblended texel also leaves its own alpha in the surface, so the premultiplied value is
    // read and its alpha byte forced to 0xFF before comparing. Red 0xFF at alpha 0x80 is 0x80 once
    // premultiplied.
    std::uint32_t raw = shot.getPremultiplied(8, 8) | 0xFF000000u;
    EXPECT_TRUE(colourNear(raw, 0xFF800000, 3)); // the texel itself, no green behind it
    EXPECT_EQ(img->ProgramKind, GlimProgram::Textured);

    // The same image is drawn again with only its alpha changed, which shows that the choice to
    // blend is made anew at drawing time and not fixed when the page is created.
    img->alpha = 0.99;
    shot = capture();
    // 0.99 × texel + (1 − 0.99 × 0.5) × green
    EXPECT_TRUE(colourNear(pixel(shot, 8, 8), 0xFF7E8100, 3));
}

TEST_F(StageRender, MirroredChildIsDrawnNotCulled) {
    stage->setBackgroundColor(0x000000);
    auto img = image(halves(32, 16, 0xFFFF0000, 0xFF0000FF), true, 64, 0);
    // The image scales about its own origin at x = 64, so it now covers x 32 to 63. The pixel at
    // 34 shows texel 29, in the blue half, and the pixel at 62 shows texel 1, in the red half; 66
    // would be covered only if the mirroring were lost.
    img->setScaleX(-1);
    stage->addChild(img);
    auto shot = capture();
    // Mirrored about x = 64: the blue half now lies on the left.
    EXPECT_TRUE(colourNear(pixel(shot, 34, 8), 0xFF0000FF));
    EXPECT_TRUE(colourNear(pixel(shot, 62, 8), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 66, 8), 0xFF000000));

    // Mirrored twice (container and child) is unmirrored and still drawn.
    auto group = std::make_shared<GlimObjectContainer>();
    // The child covers y -16 to 0 inside the group, and the group maps y to 40 - y, so the image
    // lands on y 40 to 56 and the probes at 48 cross its middle. Horizontally nothing is mirrored:
    // red starts at x 70 and blue at 86.
    group->setScaleY(-1);
    group->setY(40);
    auto img2 = image(halves(32, 16, 0xFFFF0000, 0xFF0000FF), true, 70, 0);
    img2->setScaleY(-1);
    group->addChild(img2);
    stage->addChild(group);
    shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 72, 48), 0xFFFF0000));
    EXPECT_TRUE(colourNear(pixel(shot, 100, 48), 0xFF0000FF));
}

TEST_F(StageRender, SmoothedImageFiltersUnlessEachTexelLandsOnAPixel) {
    // Red and blue halves meeting at texel 16. Placed on whole pixels at 1:1 the edge is sharp
    // either way; half a pixel off, or scaled, a smoothed image mixes the two across the edge.
    struct Case {
        double x, scale;
        bool mixed;
    } cases[] = {{0, 1, false}, {0.5, 1, true}, {0, 1.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " scale " << c.scale);
        // The cases share one stage, so the image of the previous case has to go before the next
        // is drawn.
        stage->removeChildren();
        stage->setBackgroundColor(0x000000);
        auto img = image(halves(32, 8, 0xFFFF0000, 0xFF0000FF), true, c.x, 0);
        img->setScaleX(c.scale);
        stage->addChild(img);
        auto shot = capture();
        int edge = int(16 * c.scale + c.x); // the pixel whose centre lies nearest the edge
        std::uint32_t p = pixel(shot, edge, 4);
        int red = (p >> 16) & 0xFF, blue = p & 0xFF;
        if (c.mixed) {
            // The scaled case is the tighter one for red. Pixel 24 has its centre at 24.5, which
            // is 24.5 / 1.5 = 16.33 in texels; linear filtering between the centres 15.5 and 16.5
            // leaves about one sixth red, or 42, just above the limit of 40.
            EXPECT_GT(red, 40) << std::hex << p;
            EXPECT_GT(blue, 40) << std::hex << p;
        } else {
            // Tolerance 0 on the pixels either side of the edge: with texels on whole pixels even
            // slight filtering would count as a failure.
            EXPECT_TRUE(colourNear(pixel(shot, 15, 4), 0xFFFF0000, 0)) << std::hex << pixel(shot, 15, 4);
            EXPECT_TRUE(colourNear(p, 0xFF0000FF, 0)) << std::hex << p;
        }
    }
}

// The highlight is added to the texture colour over the full quad, whatever the texel's alpha. Red
// plus blue gives magenta on the left half, and the empty right half turns plain blue.
TEST_F(StageRender, HighlightLightsTheWholeQuad) {
    stage->setBackgroundColor(0x000000);
    auto bmp = solidBitmap(16, 16, 0x00000000);
    bmp->fillRect(0, 0, 8, 16, 0xFFFF0000);
    auto img = image(bmp);
    img->setHighlight(0x0000FF);
    stage->addChild(img);
    auto shot = capture();
    EXPECT_EQ(img->ProgramKind, GlimProgram::TexturedAdd);
    EXPECT_TRUE(colourNear(pixel(shot, 4, 8), 0xFFFF00FF));
    EXPECT_TRUE(colourNear(pixel(shot, 12, 8), 0xFF0000FF)); // transparent texels lit too
}

TEST_F(StageRender, DensityHalfShrinksPageAndKeepsLogicalSize) {
    close();
    // The density is set before the stage and the texture are made, because the page takes its
    // PixelScalar from it on creation.
    GlimUtils::ScreenPixelDensity = 0.5;
    open(200, 120);
    stage->setScaleX(0.5);
    stage->setScaleY(0.5);
    stage->setBackgroundColor(0x000000);
    auto tex = GlimTexture::fromAnything(halves(300, 200, 0xFFFF0000, 0xFF0000FF), Rectangle{0, 0, 300, 200});
    EXPECT_EQ(tex->Page->PixelScalar, 0.5);
    // 300 x 200 at half density needs 150 x 100 pixels, and the page rounds each side up to a
    // power of two, 256 x 128. The texture still reports its logical 300 x 200, so layout code
    // does not notice the density.
    EXPECT_EQ(tex->Page->PixelWidth, 256u);
    EXPECT_EQ(tex->Page->PixelHeight, 128u);
    EXPECT_EQ(tex->Width, 300u);
    EXPECT_EQ(tex->Height, 200u);
    stage->addChild(std::make_shared<GlimImage>(tex));
    auto shot = capture();
    // With the stage scaled by 0.5 the image covers 150 x 100 pixels and its colours meet at x =
    // 75. The probes at 70 and 80 stay clear of that filtered edge, and 152 and 102 lie just past
    // the right and bottom sides.
    EXPECT_TRUE(colourNear(pixel(shot, 2, 2), 0xFFFF0000, 8));
    EXPECT_TRUE(colourNear(pixel(shot, 70, 50), 0xFFFF0000, 8));
    EXPECT_TRUE(colourNear(pixel(shot, 80, 50), 0xFF0000FF, 8));
    EXPECT_TRUE(colourNear(pixel(shot, 147, 97), 0xFF0000FF, 8));
    EXPECT_TRUE(colourNear(pixel(shot, 152, 50), 0xFF000000, 8));
    EXPECT_TRUE(colourNear(pixel(shot, 70, 102), 0xFF000000, 8));
}

// A 60 × 60 texture with a 20-unit border: every one of the nine parts has its own colour.
class NineSlice : public StageRender {
protected:
    // Row by row from the top left: index i is column i % 3 and row i / 3, so COLOURS[5] is the
    // right part of the middle row. The probes in the tests below rely on this order.
    static constexpr std::uint32_t COLOURS[9] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF,
                                                 0xFF00FFFF, 0xFF800000, 0xFF008000, 0xFF000080};
    void SetUp() override {
        open(200, 100);
        stage->setBackgroundColor(0x000000);
        auto bmp = solidBitmap(60, 60, 0);
        for (int i = 0; i < 9; ++i) bmp->fillRect(i % 3 * 20, i / 3 * 20, 20, 20, COLOURS[i]);
        auto page = GlimTexturePage::create(bmp, Rectangle{0, 0, 60, 60}, true, 1);
        // The last rectangle is the stretchable centre, in texture units. Passing it is what makes
        // an image of this texture use nine slices.
        tex = page->add("panel", 0, 0, 60, 60, 0, 0, Rectangle{20, 20, 20, 20});
        img = std::make_shared<GlimImage>(tex);
        stage->addChild(img);
    }
    std::shared_ptr<GlimTexture> tex;
    std::shared_ptr<GlimImage> img;
};

TEST_F(NineSlice, StretchesEdgesAndKeepsCorners) {
    ASSERT_TRUE(img->Use9Slice);
    // At three times the width the image is 180 wide with its corners still 20: the left column is
    // x 0 to 19, the centre 20 to 159, the right 160 to 179. Height is not scaled, so the rows
    // stay 20 each. The probes at 19, 25, 155 and 161 sit close to those joins.
    img->setScaleX(3);
    auto shot = capture();
    struct Probe {
        int x, y;
        std::uint32_t colour;
    } probes[] = {
        {1, 1, COLOURS[0]},    {19, 19, COLOURS[0]},  {25, 1, COLOURS[1]},  {155, 1, COLOURS[1]},
        {161, 1, COLOURS[2]},  {178, 19, COLOURS[2]}, {10, 30, COLOURS[3]}, {90, 30, COLOURS[4]},
        {170, 30, COLOURS[5]}, {10, 50, COLOURS[6]},  {90, 50, COLOURS[7]}, {170, 58, COLOURS[8]},
        {181, 30, 0xFF000000}, {90, 61, 0xFF000000},
    };
    for (auto& p : probes) EXPECT_TRUE(colourNear(pixel(shot, p.x, p.y), p.colour, 8)) << p.x << "," << p.y;
}

TEST_F(NineSlice, BelowItsBordersDrawsCornersSideBySide) {
    // Half of 60 is 30, less than the two 20-unit borders together. The corners are not squeezed,
    // so the image is drawn 40 wide, with the left column on x 0 to 19 and the right on 20 to 39,
    // and the pixel at 41 is background.
    img->setScaleX(0.5);
    auto shot = capture();
    // cw = 0: no centre column; the right column starts where the left one ends.
    struct Probe {
        int x, y;
        std::uint32_t colour;
    } probes[] = {
        {10, 10, COLOURS[0]}, {30, 10, COLOURS[2]}, {10, 30, COLOURS[3]}, {30, 30, COLOURS[5]},
        {10, 50, COLOURS[6]}, {30, 50, COLOURS[8]}, {41, 30, 0xFF000000},
    };
    for (auto& p : probes) EXPECT_TRUE(colourNear(pixel(shot, p.x, p.y), p.colour, 8)) << p.x << "," << p.y;
}

TEST_F(StageRender, FailedDrawDisablesOnlyThatImage) {
    stage->setBackgroundColor(0x000000);
    auto page = GlimTexturePage::create(solidBitmap(16, 16, 0xFFFF0000), Rectangle{0, 0, 16, 16}, true, 1);
    auto bad = std::make_shared<GlimImage>(page->add("a", 0, 0, 16, 16));
    auto good = image(solidBitmap(16, 16, 0xFF00FF00), true, 32, 0);
    stage->addChild(bad);
    stage->addChild(good);
    std::vector<std::string> traced;
    // The hook is shared by the whole process and holds a reference to the local vector, so it is
    // cleared again right after the capture.
    zuvo::Console::DebugOutput = [&](const std::string& l) { traced.push_back(l); };
    // Disposed after the image was added, so that the failure comes up during drawing and not
    // while the image is being put on the stage.
    page->dispose(); // released under the image's feet
    auto shot = capture();
    zuvo::Console::DebugOutput = nullptr;
    EXPECT_FALSE(bad->canRender);
    ASSERT_FALSE(traced.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix alone and leaves the rest of the message free. The text has to agree letter for
    // letter with what the renderer traces.
    EXPECT_EQ(traced[0].rfind("Excpetion rendering child: ", 0), 0u);
    EXPECT_TRUE(colourNear(pixel(shot, 8, 8), 0xFF000000));
    EXPECT_TRUE(colourNear(pixel(shot, 40, 8), 0xFF00FF00));
}

// Records the life-cycle calls an application object would see.
class CountingImage : public GlimImage {
public:
    using GlimImage::GlimImage;
    void addedToStage() override { ++added; }
    void removedFromStage(GlimStage*) override { ++removed; }
    int added = 0, removed = 0;
};

TEST_F(StageRender, SamePictureAfterContextLoss) {
    stage->setBackgroundColor(0x202020);
    int made = 0;
    // The page is given a function instead of a bitmap so that its pixels can be made again once
    // the GPU copy is lost; the counter shows how often that happens.
    TextureFactory art = [&made]() -> TextureSource {
        ++made;
        auto b = std::make_shared<platform::Bitmap>(32, 32, true, 0xFFFFCC00);
        b->fillRect(0, 0, 16, 16, 0xFF0066FF);
        return b;
    };
    auto page = GlimTexturePage::create(art, Rectangle{0, 0, 32, 32}, true, 1);
    auto tex = page->add("art", 0, 0, 32, 32);
    auto img = std::make_shared<CountingImage>(tex);
    img->setX(40);
    img->setY(20);
    img->setRotation(30);
    img->alpha = 0.75;
    auto plain = std::make_shared<CountingImage>(tex);
    plain->setX(90);
    stage->addChild(img);
    stage->addChild(plain);
    auto before = capture();
    EXPECT_EQ(made, 1);
    auto oldContext = stage->Context;
    // Both counters run on across tests in the process, so only the change since this point means
    // anything.
    int shaders = GlimProgram::ShaderSourcesMade, programs = GlimProgram::ProgramsBuilt;
    stage->loseContext();
    settle();
    ASSERT_NE(stage->Context, nullptr);
    EXPECT_NE(stage->Context, oldContext);
    EXPECT_FALSE(stage->Context->disposed());
    EXPECT_EQ(made, 2); // the factory ran again for the new context
    auto after = capture();
    EXPECT_EQ(readyCalls, 1); // onReady is not called again
    EXPECT_EQ(img->added, 1);
    // A lost context must stay invisible to application objects: the images remain on the stage,
    // and neither callback runs a second time.
    EXPECT_EQ(img->removed, 0);
    EXPECT_EQ(plain->added, 1);
    // The whole capture is compared without tolerance, including the rotated, faded image, so
    // position, filtering and blending all have to come back the same.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(GlimProgram::ShaderSourcesMade, shaders);  // shader text is made once per process
    EXPECT_EQ(GlimProgram::ProgramsBuilt, programs + 2); // Textured and TexturedMult again
    EXPECT_TRUE(colourNear(pixel(after, 95, 5), 0xFF0066FF));
}

// Stands for a particle set: GPU resources of the stage outside any texture page.
class FakeParticles : public GlimStage::StageResource {
public:
    void disposeStage(int stageID, bool rebind) override {
        calls.push_back("dispose " + std::to_string(stageID) + (rebind ? " rebind" : ""));
    }
    // Records whether the stage already had a context, since a set can create its GPU resources
    // only with one present.
    void bindStage(GlimStage& stage) override { calls.push_back(stage.Context ? "bind" : "bind without context"); }
    std::vector<std::string> calls;
};

TEST_F(StageRender, ParticleSetsAreRebuiltAfterALoss) {
    auto set = std::make_shared<FakeParticles>();
    auto gone = std::make_shared<FakeParticles>();
    stage->AllParticles[set.get()] = set;
    stage->AllParticles[gone.get()] = gone;
    gone.reset(); // a set that no longer exists is skipped
    stage->loseContext();
    settle();
    // The exact list checks the order as well as the count: one disposal that announces a rebind,
    // then one bind on the new context.
    EXPECT_EQ(set->calls, (std::vector<std::string>{"dispose 0 rebind", "bind"}));
}

TEST_F(StageRender, OwningImageReleasesItsPageWhenRemoved) {
    auto img = GlimImage::fromDisplayObject(nullptr);
    EXPECT_EQ(img->Texture, nullptr);
    auto owned = image(solidBitmap(8, 8, 0xFFFFFFFF));
    owned->TextureOwner = true;
    // This shared pointer points at the page but counts with the texture's owners, and it is gone
    // at the end of the statement. The weak pointer left behind therefore expires when the last
    // owner of the texture lets go.
    std::weak_ptr<GlimTexturePage> page = std::shared_ptr<GlimTexturePage>(owned->Texture, owned->Texture->Page);
    stage->addChild(owned);
    EXPECT_EQ(stage->AllTextures.size(), 1u);
    stage->removeChild(owned);
    EXPECT_EQ(owned->Texture, nullptr);
    EXPECT_FALSE(owned->TextureOwner);
    EXPECT_TRUE(stage->AllTextures.empty());
    EXPECT_TRUE(page.expired());
}

TEST_F(StageRender, NewTextureOfAnotherPageIsBoundOnTheStage) {
    stage->setBackgroundColor(0x000000);
    auto img = image(solidBitmap(16, 16, 0xFFFF0000));
    stage->addChild(img);
    auto other = GlimTexture::fromAnything(solidBitmap(16, 16, 0xFF00FF00), Rectangle{0, 0, 16, 16});
    img->setTexture(other);
    // Checked before any capture: an image already on the stage binds the new page as soon as the
    // texture is set, not at the next drawing. Index 0 is this stage's slot.
    EXPECT_NE(other->Page->Bindings[0], nullptr);
    EXPECT_EQ(img->TextureBinding, other->Page->Bindings[0]);
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 8, 8), 0xFF00FF00));
}

TEST_F(StageRender, ChildrenAddedBeforeTheContextAreBoundWhenItComes) {
    close();
    // SetUp has already filled this in, so it is cleared to let the checks below tell the new
    // context from the old one.
    ready = nullptr;
    // The poster puts the surface's callbacks on the loop instead of running them at once, which
    // opens a gap between creating the stage and getting its context. It captures the fixture, so
    // it is removed again as soon as the stage exists.
    platform::gpu::Surface::setPoster([this](std::function<void()> f) { loop.post(std::move(f)); });
    platform::WindowOptions o;
    o.width = 64;
    o.height = 64;
    o.headless = true;
    o.loop = &loop;
    window = *platform::Window::create(o);
    stage = GlimStage::create(*window, [this](auto c) { ready = c; });
    platform::gpu::Surface::setPoster(nullptr);
    EXPECT_EQ(ready, nullptr); // announced through the queue
    auto img = image(solidBitmap(8, 8, 0xFFFF0000));
    stage->addChild(img);
    EXPECT_EQ(img->TextureBinding, nullptr);
    settle();
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(img->TextureBinding, nullptr);
    EXPECT_TRUE(colourNear(pixel(capture(), 4, 4), 0xFFFF0000));
}

TEST_F(StageRender, EveryProgramBuildsOnceAndAgainAfterALoss) {
    using K = GlimProgram::Kind;
    std::vector<GlimProgram::ProgramPtr> first;
    for (int k = 0; k < GlimProgram::COUNT; ++k) {
        auto p = GlimProgram::get(*stage, K(k));
        ASSERT_NE(p, nullptr) << k;
        EXPECT_EQ(GlimProgram::get(*stage, K(k)), p); // shared, not rebuilt
        first.push_back(p);
    }
    // Seven GL programs: the two plain particle kinds share one, the two tumbling kinds another.
    std::set<GlimProgram::ProgramPtr> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), 7u);
    EXPECT_EQ(first[K::ParticleAdd], first[K::Particle]);
    EXPECT_EQ(first[K::ParticleTumbleAdd], first[K::ParticleTumble]);
    EXPECT_NE(first[K::ParticleTumble], first[K::Particle]);
    stage->loseContext();
    settle();
    for (int k = 0; k < GlimProgram::COUNT; ++k) {
        // The old pointers were kept so that both sides can be checked: the loss disposed the old
        // programs, and the next get() hands out different, living ones.
        EXPECT_TRUE(first[std::size_t(k)]->disposed());
        auto p = GlimProgram::get(*stage, K(k));
        EXPECT_NE(p, first[std::size_t(k)]);
        EXPECT_TRUE(p->alive());
    }
}

// While the option is on, the viewport follows a new window size at once. Turned off, it keeps 100
// x 60 through the next change until setViewport() without arguments takes over the window's
// current size.
TEST_F(StageRender, AutoResizeFollowsTheWindow) {
    stage->setAutoResize(true);
    window->setSize(100, 60);
    EXPECT_EQ(stage->ViewPort, (Rectangle{0, 0, 100, 60}));
    EXPECT_EQ(*stage->getLocalBounds(), (Rectangle{0, 0, 100, 60}));
    auto shot = capture();
    EXPECT_EQ(shot.width(), 100);
    EXPECT_EQ(shot.height(), 60);
    stage->setAutoResize(false);
    window->setSize(120, 80);
    EXPECT_EQ(stage->ViewPort, (Rectangle{0, 0, 100, 60}));
    stage->setViewport();
    EXPECT_EQ(stage->ViewPort, (Rectangle{0, 0, 120, 80}));
}

TEST_F(StageRender, TouchSlotsFollowTheDevice) {
    // The value is static, so it is saved here and put back at the end. The checks between are
    // EXPECT, which carry on after a failure, so the restoring line is still reached.
    int saved = GlimStage::DeviceTouchPoints;
    GlimStage::DeviceTouchPoints = 5;
    EXPECT_EQ(stage->setMaxTouches(1), 5);
    EXPECT_EQ(stage->Touches.size(), 5u);
    GlimStage::DeviceTouchPoints = 0;
    // With no touch points on the device the requested number decides, but one slot always
    // remains: 0 gives 1 and 3 gives 3. On the five-point device above, a request for 1 was raised
    // to 5.
    EXPECT_EQ(stage->setMaxTouches(0), 1);
    EXPECT_EQ(stage->setMaxTouches(3), 3);
    GlimStage::DeviceTouchPoints = saved;
}

// The callback of the second stage receives the first one's context at once, with no settle()
// needed. Slot 0 stays with the first stage, and the second keeps no context of its own.
TEST_F(StageRender, SecondStageOnTheSameSurfaceOnlyReportsTheContext) {
    std::shared_ptr<platform::gpu::Context> got;
    auto second = GlimStage::create(*window, [&](auto c) { got = c; });
    EXPECT_EQ(got, stage->Context);
    EXPECT_EQ(GlimStage::Stages[0], stage.get());
    EXPECT_EQ(second->Context, nullptr);
}

TEST_F(StageRender, DescribeGivesStageCoordinates) {
    stage->setScaleX(2);
    stage->setScaleY(2);
    auto group = std::make_shared<GlimObjectContainer>();
    group->ID = "menu";
    group->setX(10);
    auto img = image(solidBitmap(16, 8, 0xFFFFFFFF), true, 5, 6);
    img->ID = "button";
    img->Represents = "memory game button";
    img->interactive = false;
    group->addChild(img);
    group->visible = false;
    stage->addChild(group);
    auto d = img->describe();
    EXPECT_EQ(d.TypeName, "GlimImage");
    EXPECT_EQ(d.Represents, "memory game button");
    ASSERT_TRUE(d.Bounds);
    // Bounds add up the offsets of the parents, 10 + 5 = 15 across and 6 down, but leave out the
    // stage's own scale of 2.
    EXPECT_EQ(*d.Bounds, (Rectangle{15, 6, 16, 8})); // logical units, not pixels
    EXPECT_FALSE(d.Interactive);
    // Visible reports the object's own flag, while Drawn also takes its parents into account.
    EXPECT_TRUE(d.Visible);
    EXPECT_FALSE(d.Drawn); // its parent is hidden
    auto j = stage->describeJson();
    EXPECT_EQ(j["type"], "GlimStage");
    // A hidden group is still listed with its children, so the description covers the tree and not
    // just what is on screen.
    ASSERT_EQ(j["children"].size(), 1u);
    EXPECT_EQ(j["children"][0]["id"], "menu");
    EXPECT_EQ(j["children"][0]["children"][0]["bounds"], nlohmann::json::array({15, 6, 16, 8}));
}

} // namespace
