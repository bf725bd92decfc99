// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Vertex data of 32-bit floats, a fixed number of floats per vertex.
#include <cstddef>
#include <vector>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class VertexBuffer : public Resource {
public:
    // Replaces vertices [startVertex, startVertex + numVertices).
    void upload(const float* data, int startVertex, int numVertices);
    int numVertices() const { return numVertices_; }
    int floatsPerVertex() const { return floatsPerVertex_; }
    // Up to this size a copy of the data is kept, to tell where a draw reaches; a draw from a
    // bigger buffer (a large particle burst) makes its frame drawn whole.
    static constexpr std::size_t MAX_KEPT_BYTES = 32 * 1024;
    bool keepsCopy() const { return !data_.empty(); }

private:
    friend class Context;
    VertexBuffer(Context& context, int numVertices, int floatsPerVertex);
    int numVertices_, floatsPerVertex_;
    std::vector<float> data_; // what was uploaded, when the buffer is small enough to keep it
};

} // namespace platform::gpu
