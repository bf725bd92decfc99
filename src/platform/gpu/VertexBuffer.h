#pragma once
// Vertex data of 32-bit floats, a fixed number of floats per vertex.
#include <vector>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class VertexBuffer : public Resource {
public:
    // Replaces vertices [startVertex, startVertex + numVertices).
    void upload(const float* data, int startVertex, int numVertices);
    int numVertices() const { return numVertices_; }
    int floatsPerVertex() const { return floatsPerVertex_; }

private:
    friend class Context;
    VertexBuffer(Context& context, int numVertices, int floatsPerVertex);
    int numVertices_, floatsPerVertex_;
    std::vector<float> data_; // what was uploaded, to tell where a draw reaches
};

} // namespace platform::gpu
