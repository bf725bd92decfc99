// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A texture page's GPU resources on one stage: the page texture (none until its pixels are
// uploaded) and one quad slot per named texture in a shared vertex and index buffer.
#include <memory>

namespace platform::gpu {
class Texture;
class VertexBuffer;
class IndexBuffer;
} // namespace platform::gpu

namespace glim {

class GlimTextureBinding {
public:
    std::shared_ptr<platform::gpu::Texture> MyTexture;
    std::shared_ptr<platform::gpu::VertexBuffer> Vertexes; // x, y, u, v per vertex; 4 per slot
    std::shared_ptr<platform::gpu::IndexBuffer> Indexes;   // 6 per slot
    // Cleared when the binding is released, so late pixel results know to drop themselves.
    bool Live = true;
    // Frames drawn in a row while nothing but the page held it (see ReleaseWhenUnused).
    unsigned UnusedFrames = 0;
};

} // namespace glim
