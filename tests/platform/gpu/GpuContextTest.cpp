// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

#include "platform/Error.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/Program.h"
#include "platform/gpu/Surface.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/VertexBuffer.h"

using namespace platform::gpu;

namespace {

// Each dot product takes one row of the matrix in vc. The quads supply only x and y for va0; GL
// fills in z = 0 and w = 1, and that w is what brings in the translation in the last column.
const char* kVertex = R"(
attribute vec4 va0;
attribute vec4 va1;
uniform vec4 vc[4];
varying vec2 uv;
void main() {
    gl_Position = vec4(dot(vc[0], va0), dot(vc[1], va0), dot(vc[2], va0), dot(vc[3], va0));
    uv = va1.xy;
})";
// Texture bytes are uploaded as B, G, R, A and sampled in that order as r, g, b, a. The swizzle
// puts red and blue back in their places, and without it they would be exchanged.
const char* kFragment = R"(
precision mediump float;
uniform sampler2D fs0;
uniform vec4 fc[1];
varying vec2 uv;
void main() { gl_FragColor = texture2D(fs0, uv).bgra * fc[0]; })";

// Gives each test a hidden window with a GL ES 2 context of its own, a helper that draws a
// textured quad, and one that reads a pixel back. Both use pixel coordinates with y down, so a
// test can compare what it drew with what it finds.
class GpuContext : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 48;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The context attributes have to be set before the window is created, as SDL chooses the
        // window's pixel format from them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        window = SDL_CreateWindow("gpu", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        auto created = Context::create(window);
        ASSERT_TRUE(created) << created.error();
        ctx = *created;
        ctx->enableErrorChecking(true);
    }
    // The context goes before the window it draws to. SetUp may have stopped at a failed
    // assertion, so the window can still be null. `program` is let go later, with the fixture,
    // when its context is already gone.
    void TearDown() override {
        ctx.reset();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A quad over pixels [x0, x1) × [y0, y1), y down, corners in screen-clockwise order
    // unless `mirrored`.
    void drawQuad(const std::shared_ptr<Texture>& tex, float x0, float y0, float x1, float y1, bool mirrored = false,
                  std::vector<float> colour = {1, 1, 1, 1}) {
        // Made on first use and kept for the later quads of the same test.
        if (!program) program = ctx->createProgram(kVertex, kFragment);
        // Four floats a corner: x, y in pixels, then u, v. Starting at the top left, the corners
        // run to the right, down and back.
        float v[] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1};
        if (mirrored) { // swap left and right: the corners now run anticlockwise
            // Only the x values change places, the texture coordinates stay with their corners.
            // The same area is covered, but with the winding reversed.
            std::swap(v[0], v[4]);
            std::swap(v[8], v[12]);
        }
        auto vb = ctx->createVertexBuffer(4, 4);
        vb->upload(v, 0, 4);
        // Two triangles that share the diagonal from corner 0 to corner 2 and wind the same way,
        // so culling treats them alike.
        std::uint16_t idx[] = {0, 1, 2, 0, 2, 3};
        auto ib = ctx->createIndexBuffer(6);
        ib->upload(idx, 0, 6);
        // pixels -> clip: S(2/W, -2/H) T(-W/2, -H/2), rows of the matrix
        float m[] = {2.f / W, 0, 0, -1, 0, -2.f / H, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
        // The program comes first, as constants are refused without one. With the matrix above, x
        // = 32 gives 32 x 2 / 64 - 1 = 0, the middle; y = 0 gives 1, the top edge in clip space,
        // and y = 48 gives -1, the bottom.
        ctx->setProgram(program);
        ctx->setVertexConstants(0, m, 4);
        ctx->setFragmentConstants(0, colour.data(), 1);
        // Both attributes read the same buffer: the position is two floats from offset 0, the
        // texture coordinates two from offset 2.
        ctx->setVertexBufferAt(0, vb, 0, 2);
        ctx->setVertexBufferAt(1, vb, 2, 2);
        ctx->setTextureAt(0, tex);
        ctx->drawTriangles(ib, 0, 2);
    }
    // Reads the whole picture back for one pixel, rows from the top. That is fine for a few
    // samples; a test that compares many should keep the result of readPixels.
    std::uint32_t at(int x, int y) { return ctx->readPixels()[std::size_t(y) * W + x]; }
    // All four texels are equal, so the filter in use makes no difference. A colour with alpha
    // must be given premultiplied.
    std::shared_ptr<Texture> solid(std::uint32_t argb) {
        auto tex = ctx->createTexture(2, 2);
        std::uint32_t px[4] = {argb, argb, argb, argb}; // little-endian words: bytes B, G, R, A
        tex->uploadBGRA(reinterpret_cast<std::uint8_t*>(px), 2, 2);
        return tex;
    }
    SDL_Window* window = nullptr;
    std::shared_ptr<Context> ctx;
    std::shared_ptr<Program> program;
};

TEST_F(GpuContext, ClearAndReadBackAsArgbWords) {
    ctx->clear(1.0, 0.5, 0.0, 1.0);
    auto px = ctx->readPixels();
    ASSERT_EQ(px.size(), std::size_t(W * H));
    std::uint32_t p = px[5 * W + 7];
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, 0xFFu);
    // 0.5 x 255 is 127.5, which a driver may round either way.
    EXPECT_NEAR(int((p >> 8) & 0xFF), 128, 1);
    EXPECT_EQ(p & 0xFF, 0u);
}

TEST_F(GpuContext, TextureBytesAreBgraAndRowsTopFirst) {
    // 2 × 2 texture: top row red, green; bottom row blue, white (ARGB words).
    auto tex = ctx->createTexture(2, 2);
    std::uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    tex->uploadBGRA(reinterpret_cast<std::uint8_t*>(px), 2, 2);
    ctx->clear(0, 0, 0, 1);
    // Without interpolation each texel fills a clean quarter of the target. Linear filtering would
    // mix the four colours towards the middle.
    ctx->setSamplerLinear(false);
    drawQuad(tex, 0, 0, W, H);
    EXPECT_EQ(at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(at(W - 5, 5), 0xFF00FF00u);
    EXPECT_EQ(at(5, H - 5), 0xFF0000FFu);
    EXPECT_EQ(at(W - 5, H - 5), 0xFFFFFFFFu);
}

TEST_F(GpuContext, PartialUploadFillsTopLeftOfLargerTexture) {
    auto tex = ctx->createTexture(4, 4);
    std::uint32_t px[2 * 2] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    tex->uploadBGRA(reinterpret_cast<std::uint8_t*>(px), 2, 2);
    ctx->clear(0, 0, 1, 1);
    ctx->setSamplerLinear(false);
    drawQuad(tex, 0, 0, W, H);
    EXPECT_EQ(at(4, 4), 0xFF00FF00u);
    // The point (60, 44) falls in the last texel, outside the 2 x 2 upload. The target was cleared
    // to blue, so zero here shows that the padding was really drawn over it. Alpha is left out of
    // the comparison.
    EXPECT_EQ(at(W - 4, H - 4) & 0x00FFFFFF, 0u) << "padding is transparent black";
}

TEST_F(GpuContext, BlendingPremultipliedOverBackground) {
    ctx->clear(0, 0, 1, 1);
    ctx->setBlendFactors(BlendFactor::One, BlendFactor::OneMinusSourceAlpha);
    drawQuad(solid(0x80800000), 0, 0, W, H); // half-transparent red, premultiplied
    std::uint32_t p = at(10, 10);
    // Red is 128 + 0. Blue is what the source alpha lets through: 255 x (1 - 128 / 255) = 127.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(int(p & 0xFF), 127, 2);
    ctx->setBlendFactors(BlendFactor::One, BlendFactor::Zero); // off: the texel replaces
    // Drawn over the blend without clearing first: if blending were still on, part of the blue
    // would remain.
    drawQuad(solid(0x80800000), 0, 0, W, H);
    EXPECT_NEAR(int(at(10, 10) & 0xFF), 0, 1);
}

TEST_F(GpuContext, CullingFollowsScreenWinding) {
    auto red = solid(0xFFFF0000);
    struct Case {
        // A quad with clockwise corners on the screen counts as front: culling Back leaves it and
        // culling Front removes it. Mirrored, the two change places.
        Face cull;
        bool mirrored;
        bool drawn;
    } cases[] = {{Face::Back, false, true}, {Face::Back, true, false}, {Face::Front, false, false},
                 {Face::Front, true, true}, {Face::None, true, true}};
    for (const auto& c : cases) {
        ctx->clear(0, 0, 0, 1);
        ctx->setCulling(c.cull);
        drawQuad(red, 0, 0, W, H, c.mirrored);
        EXPECT_EQ(at(W / 2, H / 2) == 0xFFFF0000u, c.drawn) << int(c.cull) << " mirrored " << c.mirrored;
    }
}

TEST_F(GpuContext, ScissorClipsDrawsAndClearKeepsItsOwnRect) {
    ctx->clear(0, 0, 0, 1);
    ctx->setScissorRectangle(Rect{0, 0, 10, 10}); // top-left corner, y down
    drawQuad(solid(0xFFFFFFFF), 0, 0, W, H);
    EXPECT_EQ(at(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(at(20, 5), 0xFF000000u);
    // GL counts its scissor rows from the bottom. A rectangle passed on without turning it over
    // would leave white here and black at (5, 5).
    EXPECT_EQ(at(5, H - 5), 0xFF000000u);
    ctx->setScissorRectangle(std::nullopt);
    drawQuad(solid(0xFFFFFFFF), 0, 0, W, H);
    EXPECT_EQ(at(W - 2, H - 2), 0xFFFFFFFFu);
}

TEST_F(GpuContext, MisuseThrows) {
    EXPECT_THROW(ctx->createProgram("not glsl", kFragment), platform::Error);
    EXPECT_THROW(ctx->createVertexBuffer(0, 4), platform::Error);
    auto vb = ctx->createVertexBuffer(4, 4);
    float v[16] = {};
    // Four vertices from vertex 2 would end at 6, in a buffer of 4.
    EXPECT_THROW(vb->upload(v, 2, 4), platform::RangeError);
    auto ib = ctx->createIndexBuffer(6);
    program = ctx->createProgram(kVertex, kFragment);
    // The program is set so that the draw below is refused for its range: 3 + 2 x 3 = 9 indices
    // where there are 6. The stream after it asks for floats 3 and 4 of a vertex that ends at 3.
    ctx->setProgram(program);
    EXPECT_THROW(ctx->drawTriangles(ib, 3, 2), platform::Error) << "past the end";
    EXPECT_THROW(ctx->setVertexBufferAt(0, vb, 3, 2), platform::Error) << "stream outside the vertex";
    auto tex = ctx->createTexture(2, 2);
    tex->dispose();
    EXPECT_THROW(ctx->setTextureAt(0, tex), platform::Error);
    EXPECT_THROW(tex->uploadCompressed("etc1", nullptr, 0), platform::Error);
}

TEST_F(GpuContext, DisposedContextKillsItsResources) {
    auto tex = ctx->createTexture(2, 2);
    bool told = false;
    // The callback comes during dispose, so the flag can be read right after it.
    ctx->onDisposed = [&] { told = true; };
    ctx->dispose();
    EXPECT_TRUE(told);
    EXPECT_TRUE(ctx->disposed());
    EXPECT_FALSE(tex->alive());
    // The upload has to be refused before GL is touched, as the texture has gone with its context.
    std::uint32_t px[4] = {};
    EXPECT_THROW(tex->uploadBGRA(reinterpret_cast<std::uint8_t*>(px), 2, 2), platform::Error);
    EXPECT_THROW(ctx->clear(0, 0, 0, 1), platform::Error);
    tex.reset(); // releasing a dead resource touches no GL
}

TEST_F(GpuContext, SurfaceRecreatesLostContextAndAnnouncesIt) {
    // The fixture's own context is given up first, so that the surface is the one to make a
    // context for this window.
    ctx.reset();
    Surface& s = Surface::get(1);
    int created = 0;
    s.addEventListener(Surface::CONTEXT_CREATE, platform::Listener([&](platform::Event&) { ++created; }));
    s.requestContext(window);
    ASSERT_EQ(created, 1);
    auto first = s.context();
    ASSERT_TRUE(first);
    first->clear(0, 1, 0, 1);
    // The surface answers inside this call: the new context is there and announced by the next
    // line, without any event loop running.
    first->dispose(); // a loss
    EXPECT_EQ(created, 2);
    auto second = s.context();
    ASSERT_TRUE(second);
    // `first` is still held, so the new context cannot have been given its address and pass as the
    // same one.
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->disposed());
    // Handed to the fixture so that `at` reads from the new context, and released again before the
    // surface is reset.
    ctx = second;
    ctx->clear(1, 0, 0, 1);
    EXPECT_EQ(at(3, 3), 0xFFFF0000u);
    ctx.reset();
    s.reset();
    EXPECT_EQ(created, 2) << "reset makes no new context";
    EXPECT_FALSE(s.context());
}

TEST(GpuSurface, RefusedContextIsReportedAsError) {
    Surface& s = Surface::get(2);
    std::string text;
    s.addEventListener(platform::ErrorEvent::ERROR, platform::Listener([&](platform::Event& e) {
                           text = static_cast<platform::ErrorEvent&>(e).text;
                       }));
    // No exception is expected: without a window the refusal comes as an error event. An index out
    // of range, as below, is the caller's mistake and throws.
    s.requestContext(nullptr);
    EXPECT_EQ(text, "GPU context refused: no window");
    EXPECT_FALSE(s.context());
    EXPECT_THROW(Surface::get(4), platform::RangeError);
}

// Recorded frames: drawn and presented only when they differ from the last one presented.
class RecordedFrames : public GpuContext {
protected:
    void SetUp() override {
        GpuContext::SetUp();
        ctx->enableErrorChecking(false); // with checking on, every call is made at once
        makeResources();
    }
    // Separate from SetUp because the release test gives up one resource a round and needs a full
    // set again. The vertex buffer must exist before `place` fills it.
    void makeResources() {
        program = ctx->createProgram(kVertex, kFragment);
        vb = ctx->createVertexBuffer(4, 4);
        place(4, 4, 20, 20);
        ib = ctx->createIndexBuffer(6);
        std::uint16_t idx[] = {0, 1, 2, 0, 2, 3};
        ib->upload(idx, 0, 6);
        // One white texel leaves the colour to the fragment constant, so a test changes the
        // picture through `colour` alone.
        tex = ctx->createTexture(1, 1);
        std::uint8_t white[] = {255, 255, 255, 255};
        tex->uploadBGRA(white, 1, 1);
    }
    // Releases the holder's resource the engine's way; the resource, which the holder no
    // longer holds, and whose stamp has moved on.
    template <class R> std::shared_ptr<Resource> releaseOf(std::shared_ptr<R>& holder) {
        // A second reference keeps the object alive after the holder has been emptied, so the test
        // can still ask it whether it was disposed. The stamp must have changed, since it is what
        // tells a resource's old state from its new one.
        std::shared_ptr<Resource> r = holder;
        std::uint64_t stamp = r->stamp();
        platform::gpu::release(holder);
        EXPECT_FALSE(holder);
        EXPECT_NE(r->stamp(), stamp);
        return r;
    }
    void place(float x0, float y0, float x1, float y1) {
        float v[] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1, x0, y1, 0, 1};
        vb->upload(v, 0, 4);
    }
    // Sets all the state it needs on each call, so it gives the same picture recorded or made at
    // once. The buffer covers pixels 4 to 20 both ways unless a test places it anew.
    void quad() {
        float m[] = {2.f / W, 0, 0, -1, 0, -2.f / H, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
        ctx->setProgram(program);
        ctx->setVertexConstants(0, m, 4);
        ctx->setFragmentConstants(0, colour, 1);
        ctx->setVertexBufferAt(0, vb, 0, 2);
        ctx->setVertexBufferAt(1, vb, 2, 2);
        ctx->setTextureAt(0, tex);
        ctx->drawTriangles(ib, 0, 2);
    }
    // One frame as the stage makes it; whether it was drawn and presented.
    bool frame(const std::function<void()>& draw = nullptr) {
        // The order is fixed: begin, record, end. If endFrame finds nothing new the recording is
        // dropped and nothing is presented; otherwise it is drawn and then presented.
        ctx->beginFrame();
        ctx->clear(0, 0, 0, 1);
        if (draw)
            draw();
        else
            quad();
        if (!ctx->endFrame()) {
            ctx->dropFrame();
            return false;
        }
        ctx->drawFrame();
        ctx->present();
        return true;
    }
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    std::shared_ptr<Texture> tex;
    // Read at the time of each call, so changing it between two frames makes the second one
    // differ.
    float colour[4] = {1, 0, 0, 1};
};

TEST_F(RecordedFrames, DrawnWhenTheyDifferFromWhatIsShown) {
    EXPECT_TRUE(frame()); // nothing is known shown yet
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    // Three frames were made but only the first was presented.
    EXPECT_EQ(ctx->presentCount(), 1u);
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"a constant", [&] { colour[1] = 0.5f; }},
        {"a vertex upload", [&] { place(4, 4, 20, 21); }},
        {"the same vertices uploaded again", [&] { place(4, 4, 20, 21); }},
        {"a texture upload", [&] {
             std::uint8_t grey[] = {128, 128, 128, 255};
             tex->uploadBGRA(grey, 1, 1);
         }},
        {"a new back buffer", [&] { ctx->configureBackBuffer(W, H, 0, false); }},
        {"invalidate", [&] { ctx->invalidate(); }},
        {"a direct draw presented", [&] {
             ctx->clear(0, 0, 1, 1);
             ctx->present();
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Each change costs one drawn frame, and the one after it is skipped again. Uploading the
        // same vertices counts as a change too: the contents are not compared.
        EXPECT_TRUE(frame());
        EXPECT_FALSE(frame());
    }
    // A recorded frame, drawn, gives the picture the same calls give made at once.
    ctx->clear(0, 0, 0, 1);
    // Called outside beginFrame and endFrame, so these calls are made at once and give the picture
    // to compare with.
    quad();
    auto direct = ctx->readPixels();
    // Makes sure the recorded frame below is drawn and not skipped, as otherwise the old pixels
    // would be compared with themselves.
    ctx->invalidate();
    EXPECT_TRUE(frame());
    EXPECT_EQ(ctx->readPixels(), direct);
    // Guards against two equal but empty pictures: (10, 10) lies in the quad, (30, 30) outside it.
    EXPECT_NE(at(10, 10), 0xFF000000u);
    EXPECT_EQ(at(30, 30), 0xFF000000u);
}

TEST_F(RecordedFrames, AnUploadInTheMiddleLeavesEarlierDrawsWithTheOldContents) {
    // The same buffer drawn at the left, then filled anew and drawn at the right.
    EXPECT_TRUE(frame([&] {
        place(2, 2, 12, 12);
        quad();
        place(40, 2, 50, 12);
        quad();
    }));
    // If the first draw had waited until the end, it would have used the second placement and left
    // this side black.
    EXPECT_EQ(at(6, 6), 0xFFFF0000u);
    EXPECT_EQ(at(45, 6), 0xFFFF0000u);
    // What was drawn in part at once is not known to be shown: the next frame is drawn again.
    EXPECT_TRUE(frame());
    EXPECT_FALSE(frame());
}

TEST_F(RecordedFrames, AReleaseInTheMiddleDrawsWhatUsedTheResourceFirst) {
    // Each kind of resource, released right after a draw that uses it in a frame that differs
    // from the one shown: the draw must be made while the resource still exists.
    std::function<std::shared_ptr<Resource>()> releases[] = {
        [&] { return releaseOf(tex); },
        [&] { return releaseOf(vb); },
        [&] { return releaseOf(ib); },
        [&] { return releaseOf(program); },
    };
    for (auto& release : releases) {
        // The round before has emptied one of the holders, so the whole set is made anew.
        makeResources();
        colour[1] = 0;
        // Red is presented first, so the yellow frame below differs and the pixel check can tell
        // the two apart.
        EXPECT_TRUE(frame());
        EXPECT_EQ(at(10, 10), 0xFFFF0000u);
        colour[1] = 1; // yellow now
        ctx->beginFrame();
        ctx->clear(0, 0, 0, 1);
        quad();
        // Releasing must carry out the draw recorded just above while the resource can still be
        // used. If it were put off until drawFrame, the resource would be gone.
        std::shared_ptr<Resource> gone = release();
        SCOPED_TRACE(testing::Message() << "resource of " << typeid(*gone).name());
        EXPECT_TRUE(gone->disposed());
        EXPECT_EQ(gone->glName(), 0u);
        EXPECT_TRUE(ctx->endFrame()) << "drawn part way: not known to be shown";
        ctx->drawFrame();
        ctx->present();
        EXPECT_EQ(at(10, 10), 0xFFFFFF00u) << "the draw made before the release";
    }
}

TEST_F(RecordedFrames, CallsAreCheckedAsTheyAreRecorded) {
    ctx->beginFrame();
    // Misuse is reported at the call that makes it, not later when the frame is drawn, so the
    // caller at fault can be found.
    EXPECT_THROW(ctx->setVertexConstants(0, colour, 1), platform::Error); // no program yet
    ctx->setProgram(program);
    EXPECT_THROW(ctx->setFragmentConstants(3, colour, 2), platform::Error);
    // Three triangles need 9 indices and the buffer has 6.
    EXPECT_THROW(ctx->drawTriangles(ib, 0, 3), platform::Error); // past the end
    EXPECT_THROW(ctx->setVertexBufferAt(8, vb), platform::Error);
    auto gone = ctx->createVertexBuffer(4, 4);
    gone->dispose();
    EXPECT_THROW(ctx->setVertexBufferAt(0, gone, 0, 2), platform::Error);
    // The frame is closed and thrown away, so nothing recorded among the refused calls is drawn.
    ctx->endFrame();
    ctx->dropFrame();
}

} // namespace
