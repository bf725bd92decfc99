// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/display/GlimImage.h"

#include <cmath>

#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace glim {

namespace {

// The GPU takes the matrix as floats, which puts an edge meant to lie on a pixel edge a few
// hundred-thousandths of a pixel off; within a thousandth, linear filtering at every pixel
// centre still returns its texel (to the last of 8 bits), so the quad counts as aligned.
constexpr double ALIGNED = 1e-3;
bool whole(double v) { return std::abs(v - std::round(v)) < ALIGNED; }

// Whether the quad puts one texel on each back-buffer pixel, edges on pixel edges, unturned. Then
// every pixel centre lies on a texel centre, where linear filtering returns the texel itself, and
// the cheaper nearest sampling draws the same picture (the background, panels, text at 1:1).
bool texelPerPixel(const Matrix3D& mv, const GlimTexture& t, int viewW, int viewH) {
    // As the GPU is given the matrix: what it draws changes only when these floats do.
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(mv.m[i]);
    if (m[1] != 0 || m[4] != 0 || m[12] != 0 || m[13] != 0 || m[15] != 1) return false;
    if (!t.Width || !t.Height || viewW <= 0 || viewH <= 0) return false;
    double sx = double(m[0]) * viewW / 2, sy = -double(m[5]) * viewH / 2; // back-buffer pixels per local unit
    if (std::abs(std::abs(sx) * t.Width - t.PixelWidth) > ALIGNED ||
        std::abs(std::abs(sy) * t.Height - t.PixelHeight) > ALIGNED)
        return false;
    double left = (double(m[0]) * t.OffsetX + m[3] + 1) * viewW / 2;
    double top = (1 - (double(m[5]) * t.OffsetY + m[7])) * viewH / 2;
    return whole(left) && whole(top);
}

} // namespace

GlimImage::GlimImage(std::shared_ptr<GlimTexture> texture, bool smoothing)
    : Texture(std::move(texture)), Smoothing(smoothing) {
    Use9Slice = Texture && Texture->SliceRect.has_value();
}

std::shared_ptr<GlimImage> GlimImage::fromDisplayObject(const std::shared_ptr<platform::vector::Node>& object,
                                                        bool smoothing, std::optional<Rectangle> bounds, double padding,
                                                        std::optional<std::string> quality) {
    auto image =
        std::make_shared<GlimImage>(GlimTexture::fromDisplayObject(object, bounds, padding, quality), smoothing);
    image->TextureOwner = true;
    return image;
}

std::shared_ptr<GlimImage> GlimImage::fromText(const std::string& text, const platform::vector::TextFormat& format,
                                               bool smoothing) {
    auto image = std::make_shared<GlimImage>(GlimTexture::fromText(text, format), smoothing);
    image->TextureOwner = true;
    return image;
}

void GlimImage::setTexture(std::shared_ptr<GlimTexture> texture) {
    Texture = std::move(texture);
    if (TextureBinding) bind(); // the new texture's page is bound on our stage
    // Switched on here but never off; render also checks for the slice rectangle, so a plain
    // texture still draws as one quad.
    if (Texture && Texture->SliceRect) Use9Slice = true;
}

double GlimImage::width() const {
    return Texture ? Texture->Width * _scaleX : 0;
}
void GlimImage::setWidth(double v) {
    // Sets the scale: 250 on a texture 100 wide gives 2.5. Ignored without a texture or with zero
    // width, which would divide by zero.
    if (Texture && Texture->Width) setScaleX(v / Texture->Width);
}
double GlimImage::height() const {
    return Texture ? Texture->Height * _scaleY : 0;
}
void GlimImage::setHeight(double v) {
    if (Texture && Texture->Height) setScaleY(v / Texture->Height);
}

void GlimImage::bind() {
    // Cleared first, so without a texture or stage no old binding is left for render to use.
    TextureBinding.reset();
    if (!Texture || !_stage) return;
    TextureBinding = Texture->Page->bind(*_stage);
}

void GlimImage::dispose(bool rebind) {
    // With rebind set, an owned texture survives for the next bind. Otherwise it is gone for good,
    // and later binds and draws do nothing.
    if (TextureOwner && Texture && !rebind) {
        auto keep = Texture; // the handle keeps the page alive while it is released
        keep->Page->dispose(-1, false);
        Texture.reset();
        TextureOwner = false;
    }
    TextureBinding.reset();
}

void GlimImage::render(const Matrix3D& modelView, double orientation) {
    if (!Texture || !TextureBinding || !TextureBinding->MyTexture) return; // pixels not there yet
    if (!TextureBinding->Live) throw platform::Error("Texture page was disposed");
    GlimStage& stage = *_stage;
    auto& ctx = *stage.Context;
    GlimTexturePage& page = *Texture->Page;
    auto& m = ColorMultVector;
    auto& o = ColorAddVector;
    double a = m[3] + o[3];
    if (page.SourceTransparent || a != 1)
        ctx.setBlendFactors(page.BlendSource, platform::gpu::BlendFactor::OneMinusSourceAlpha);
    else
        ctx.setBlendFactors(platform::gpu::BlendFactor::One, platform::gpu::BlendFactor::Zero);
    ctx.setCulling(orientation * _scaleX * _scaleY > 0 ? platform::gpu::Face::Back : platform::gpu::Face::Front);
    for (int i = 0; i < 3; ++i) {
        m[i] *= a;
        o[i] *= a;
    }
    ProgramKind = GlimProgram::chooseTextured(m, o);
    Program = GlimProgram::get(stage, ProgramKind);
    bool plain = !Use9Slice || !Texture->SliceRect || !Texture->SliceTextures;
    const bool linear =
        Smoothing && !(plain && texelPerPixel(modelView, *Texture, ctx.backBufferWidth(), ctx.backBufferHeight()));
    ctx.setSamplerLinear(linear);
    ctx.setTextureAt(0, TextureBinding->MyTexture);
    ctx.setProgram(Program);
    ctx.setVertexBufferAt(0, TextureBinding->Vertexes, 0, 2);
    ctx.setVertexBufferAt(1, TextureBinding->Vertexes, 2, 2);
    float fc[8] = {float(m[0]), float(m[1]), float(m[2]), float(m[3]),
                   float(o[0]), float(o[1]), float(o[2]), float(o[3])};
    ctx.setFragmentConstants(0, fc, 2);

    if (plain) {
        drawQuad(modelView, Texture->TriangleIndex);
        // Fully opaque where its texture is, it hides whatever was drawn there before.
        if (a == 1 && m[3] >= 0 && Texture->OpaqueCore)
            if (auto cover = coverOf(modelView, *Texture, linear, ctx.backBufferWidth(), ctx.backBufferHeight()))
                ctx.markCovered(*cover);
        return;
    }
    // Nine slices: corners keep their native size, edges and centre stretch.
    double sx = _scaleX, sy = _scaleY, W = Texture->Width, H = Texture->Height;
    const Rectangle& r = *Texture->SliceRect;
    Matrix3D base = modelView * Matrix3D::scale(1 / sx, 1 / sy);
    double cw = W * sx - (W - r.width), ch = H * sy - (H - r.height);
    if (!(cw > 0)) cw = 0;
    if (!(ch > 0)) ch = 0;
    double kx = r.width > 0 ? cw / r.width : 0, ky = r.height > 0 ? ch / r.height : 0;
    struct Slice {
        double tx, ty, kx, ky;
        bool draw;
    } slices[9] = {
        {0, 0, 1, 1, true},
        {r.x, 0, kx, 1, cw > 0},
        {r.x + cw, 0, 1, 1, true},
        {0, r.y, 1, ky, ch > 0},
        {r.x, r.y, kx, ky, cw > 0 && ch > 0},
        {r.x + cw, r.y, 1, ky, ch > 0},
        {0, r.y + ch, 1, 1, true},
        {r.x, r.y + ch, kx, 1, cw > 0},
        {r.x + cw, r.y + ch, 1, 1, true},
    };
    for (int i = 0; i < 9; ++i) {
        const Slice& s = slices[i];
        if (!s.draw) continue;
        Matrix3D mv = base * Matrix3D::translation(s.tx, s.ty) * Matrix3D::scale(s.kx, s.ky);
        drawQuad(mv, (*Texture->SliceTextures)[i]->TriangleIndex);
    }
}

std::optional<platform::gpu::Rect> GlimImage::coverOf(const Matrix3D& mv, const GlimTexture& t, bool linear,
                                                     int width, int height) {
    // As the GPU is given the matrix: what it draws changes only when these floats do.
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = float(mv.m[i]);
    // Only a quad kept upright (moved, scaled, mirrored) covers a box of pixels.
    if (m[1] != 0 || m[4] != 0 || m[12] != 0 || m[13] != 0 || !(m[15] > 0)) return std::nullopt;
    if (t.PixelWidth <= 0 || t.PixelHeight <= 0) return std::nullopt;
    const auto& c = *t.OpaqueCore;
    // The opaque texels, in the quad's own units; less one at each side when linear filtering
    // may mix them with their neighbours.
    const int in = linear ? 1 : 0;
    const double sx = double(t.Width) / t.PixelWidth, sy = double(t.Height) / t.PixelHeight;
    const double lx0 = t.OffsetX + (c[0] + in - t.PixelX) * sx, lx1 = t.OffsetX + (c[2] - in - t.PixelX) * sx;
    const double ly0 = t.OffsetY + (c[1] + in - t.PixelY) * sy, ly1 = t.OffsetY + (c[3] - in - t.PixelY) * sy;
    if (!(lx1 > lx0) || !(ly1 > ly0)) return std::nullopt;
    auto px = [&](double x) { return ((double(m[0]) * x + m[3]) / m[15] + 1) * 0.5 * width; };
    auto py = [&](double y) { return (1 - (double(m[5]) * y + m[7]) / m[15]) * 0.5 * height; };
    double x0 = px(lx0), x1 = px(lx1), y0 = py(ly0), y1 = py(ly1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // The pixels whose centres lie inside, with room for the rasteriser's rounding of the
    // corners to its sub-pixel grid.
    constexpr double ROOM = 0.05;
    const int ix0 = int(std::ceil(x0 - 0.5 + ROOM)), iy0 = int(std::ceil(y0 - 0.5 + ROOM));
    const int ix1 = int(std::floor(x1 - 0.5 - ROOM)) + 1, iy1 = int(std::floor(y1 - 0.5 - ROOM)) + 1;
    if (ix1 <= ix0 || iy1 <= iy0) return std::nullopt;
    return platform::gpu::Rect{ix0, iy0, ix1 - ix0, iy1 - iy0};
}

// Relies on the program, texture and vertex buffers render has set; just the matrix and the first
// index differ between slices.
void GlimImage::drawQuad(const Matrix3D& m, int triangleIndex) {
    float vc[16];
    for (int i = 0; i < 16; ++i) vc[i] = float(m.m[i]);
    auto& ctx = *_stage->Context;
    ctx.setVertexConstants(0, vc, 4);
    ctx.drawTriangles(TextureBinding->Indexes, triangleIndex, 2);
}

bool GlimImage::touchTest(TouchInfo&, double localX, double localY) {
    if (!Texture) return false;
    // The far edges are excluded, so images placed side by side do not both claim a touch on their
    // shared edge.
    return localX >= Texture->OffsetX && localX < Texture->OffsetX + double(Texture->Width) &&
           localY >= Texture->OffsetY && localY < Texture->OffsetY + double(Texture->Height);
}

std::optional<Rectangle> GlimImage::getLocalBounds() {
    if (!Texture) return std::nullopt;
    return Rectangle{double(Texture->OffsetX), double(Texture->OffsetY), double(Texture->Width),
                     double(Texture->Height)};
}

} // namespace glim
