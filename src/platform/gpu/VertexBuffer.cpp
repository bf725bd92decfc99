// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/VertexBuffer.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

// Reserves a GL vertex buffer for a fixed number of vertices and, when the floats fit
// MAX_KEPT_BYTES, a zero-filled copy in data_. An upload has any recorded frame using the old
// contents drawn first, then writes the same vertices to the copy and to GL.
VertexBuffer::VertexBuffer(Context& context, int numVertices, int floatsPerVertex)
    : Resource(context, Kind::Buffer), numVertices_(numVertices), floatsPerVertex_(floatsPerVertex) {
    if (numVertices <= 0 || numVertices > 65536 || floatsPerVertex <= 0 || floatsPerVertex > 64)
        throw Error("Invalid vertex buffer size");
    const std::size_t floats = std::size_t(numVertices) * std::size_t(floatsPerVertex);
    if (floats * sizeof(float) <= MAX_KEPT_BYTES) data_.assign(floats, 0.f);
    glGenBuffers(1, &name_);
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    // The null pointer reserves storage without filling it; the contents come from upload().
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(numVertices) * floatsPerVertex * 4, nullptr, GL_STATIC_DRAW);
    context.check("glBufferData (vertex)");
}

void VertexBuffer::upload(const float* data, int startVertex, int numVertices) {
    Context& c = use("VertexBuffer::upload");
    contentChanging();
    if (startVertex < 0 || numVertices < 0 || startVertex + numVertices > numVertices_)
        throw RangeError("Vertex upload out of range");
    // Positions are in vertices and scaled here to floats: at 5 floats per vertex, 3 vertices from
    // vertex 2 copy 15 floats to data_[10] onwards, and GL gets 60 bytes at byte offset 40.
    if (numVertices > 0 && keepsCopy())
        std::copy(data, data + std::size_t(numVertices) * floatsPerVertex_,
                  data_.begin() + std::ptrdiff_t(startVertex) * floatsPerVertex_);
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(startVertex) * floatsPerVertex_ * 4,
                    GLsizeiptr(numVertices) * floatsPerVertex_ * 4, data);
    c.check("glBufferSubData (vertex)");
}

} // namespace platform::gpu
