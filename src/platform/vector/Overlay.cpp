// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Overlay.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/Context.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/Program.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/VertexBuffer.h"
#include "platform/vector/Draw.h"

namespace platform::vector {

namespace {
// Window pixels to clip space; the bitmap's rows run top down like the window's.
const char* VERTEX = R"(
attribute vec4 va0;
uniform vec4 vc[1];
varying vec2 uv;
void main() {
    gl_Position = vec4(va0.x * vc[0].x - 1.0, 1.0 - va0.y * vc[0].y, 0.0, 1.0);
    uv = va0.zw;
})";
const char* FRAGMENT = R"(
precision mediump float;
uniform sampler2D fs0;
varying vec2 uv;
void main() { gl_FragColor = texture2D(fs0, uv).bgra; })";
} // namespace

// The container hangs under root_, and drawing starts at root_, so the container's own transform
// and alpha take part in the picture.
Overlay::Overlay() : root_(Group::create()), container_(Group::create("overlay")) { root_->addChild(container_); }
Overlay::~Overlay() = default;

Overlay& Overlay::main() {
    static Overlay o;
    return o;
}

// A size that is not finite and positive leaves both old values in place, which keeps the
// divisions in windowMatrix() off zero.
void Overlay::setContentSize(double width, double height) {
    if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) contentW_ = width, contentH_ = height;
}

bool Overlay::hasVisibleChildren() const {
    // Only the direct children's own flags count; a visible child that draws nothing still answers
    // true.
    for (auto& c : container_->children())
        if (c->visible()) return true;
    return false;
}

Matrix Overlay::windowMatrix(int windowWidth, int windowHeight) const {
    if (mode_ == OverlayScaleMode::NoScaleTopLeft || windowWidth <= 0 || windowHeight <= 0) return {};
    // The smaller ratio lets both sides fit. A 768 × 1024 design in a 768 × 1280 window gives
    // min(1, 1.25) = 1 and a shift down of (1280 - 1024) / 2 = 128 pixels.
    double s = std::min(windowWidth / contentW_, windowHeight / contentH_);
    return Matrix::scaling(s, s).then(Matrix::translation(0, (windowHeight - contentH_ * s) / 2));
}

bool Overlay::render(Bitmap& target) const {
    // Cleared before the visibility test, so the old picture is gone even when false is returned.
    target.fill(0);
    if (!hasVisibleChildren()) return false;
    draw(*root_, target, windowMatrix(target.width(), target.height()));
    return true;
}

// Clearing gpuContext_ makes the next drawOnGpu() that draws rebuild everything, whichever context
// it gets.
void Overlay::releaseGpu() {
    program_.reset();
    texture_.reset();
    vertices_.reset();
    indexes_.reset();
    gpuContext_ = nullptr;
    gpuLife_.reset();
}

void Overlay::drawOnGpu(gpu::Context& ctx) {
    if (!hasVisibleChildren()) return;
    int w = ctx.backBufferWidth(), h = ctx.backBufferHeight();
    if (!Bitmap::sizeAllowed(w, h)) return;
    // a new or rebuilt context: everything is made again
    if (gpuContext_ != &ctx || gpuLife_.expired() || gpuLife_.lock() != ctx.life()) {
        releaseGpu();
        // The texture and the corner data are made only when frame_ is missing or has another
        // size, so dropping it forces both to be made for this context.
        frame_.reset();
        gpuContext_ = &ctx;
        gpuLife_ = ctx.life();
        program_ = ctx.createProgram(VERTEX, FRAGMENT);
        indexes_ = ctx.createIndexBuffer(6);
        // Two triangles share the diagonal from corner 0 (top left) to corner 2 (bottom right).
        const uint16_t idx[] = {0, 1, 2, 0, 2, 3};
        indexes_->upload(idx, 0, 6);
        vertices_ = ctx.createVertexBuffer(4, 4);
    }
    Matrix m = windowMatrix(w, h);
    // Comparing the matrix also catches setContentSize(), which changes neither the revision nor
    // the mode.
    bool stale = !frame_ || frame_->width() != w || frame_->height() != h ||
                 frameRevision_ != root_->revision() || frameMode_ != mode_ || !(frameMatrix_ == m);
    if (stale) {
        if (!frame_ || frame_->width() != w || frame_->height() != h) {
            frame_ = std::make_unique<Bitmap>(w, h);
            texture_ = ctx.createTexture(w, h);
            // Each corner is x, y in window pixels, then u, v, going round from the top left.
            const float v[] = {0, 0, 0, 0, float(w), 0, 1, 0, float(w), float(h), 1, 1, 0, float(h), 0, 1};
            vertices_->upload(v, 0, 4);
        }
        render(*frame_);
        texture_->uploadBGRA(frame_->data(), w, h, frame_->stride());
        frameRevision_ = root_->revision();
        frameMode_ = mode_;
        frameMatrix_ = m;
    }
    // Maps 0..w to -1..1: at w = 800 the factor is 0.0025, so x = 800 gives 2 - 1 = 1.
    const float scale[] = {2.f / float(w), 2.f / float(h), 0, 0};
    ctx.setScissorRectangle(std::nullopt);
    ctx.setCulling(gpu::Face::None);
    // The source factor is One because Cairo's pixels already carry their alpha multiplied in.
    ctx.setBlendFactors(gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSourceAlpha);
    ctx.setProgram(program_);
    ctx.setVertexConstants(0, scale, 1);
    ctx.setVertexBufferAt(0, vertices_, 0, 4);
    // Unbinds the other streams, so that buffers set by earlier drawing do not stay attached.
    for (int i = 1; i < gpu::Context::MAX_STREAMS; ++i) ctx.setVertexBufferAt(i, nullptr);
    ctx.setTextureAt(0, texture_);
    ctx.setSamplerLinear(false);
    ctx.drawTriangles(indexes_, 0, 2);
}

} // namespace platform::vector
