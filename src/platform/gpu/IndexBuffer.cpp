// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/IndexBuffer.h"

#include <GLES2/gl2.h>

#include <algorithm>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

// Reserves a GL element buffer of fixed capacity and, when the indices fit MAX_KEPT_BYTES, a
// zero-filled copy of them in data_. An upload first has contentChanging() draw any recorded frame
// that still needs the old indices, then writes the same range to the copy and to GL.
IndexBuffer::IndexBuffer(Context& context, int numIndices) : Resource(context, Kind::Buffer), numIndices_(numIndices) {
    if (numIndices <= 0 || numIndices > (1 << 20)) throw Error("Invalid index buffer size");
    // 16384 indices take exactly 32768 bytes and are still kept; from 16385 on, data_ stays empty,
    // which is what keepsCopy() tests.
    if (std::size_t(numIndices) * sizeof(std::uint16_t) <= MAX_KEPT_BYTES) data_.assign(std::size_t(numIndices), 0);
    glGenBuffers(1, &name_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(numIndices) * 2, nullptr, GL_STATIC_DRAW);
    context.check("glBufferData (index)");
}

void IndexBuffer::upload(const std::uint16_t* data, int startIndex, int count) {
    Context& c = use("IndexBuffer::upload");
    contentChanging();
    if (startIndex < 0 || count < 0 || startIndex + count > numIndices_) throw RangeError("Index upload out of range");
    if (count > 0 && keepsCopy()) std::copy(data, data + count, data_.begin() + startIndex);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(startIndex) * 2, GLsizeiptr(count) * 2, data);
    c.check("glBufferSubData (index)");
}

} // namespace platform::gpu
