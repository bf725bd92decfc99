#pragma once
// 16-bit vertex indices.
#include <cstdint>
#include <vector>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class IndexBuffer : public Resource {
public:
    ~IndexBuffer() override;
    void dispose() override;
    // Replaces indices [startIndex, startIndex + count).
    void upload(const std::uint16_t* data, int startIndex, int count);
    int numIndices() const { return numIndices_; }
    unsigned glName() const { return buffer_; }

private:
    friend class Context;
    IndexBuffer(Context& context, int numIndices);
    unsigned buffer_ = 0;
    int numIndices_;
    std::vector<std::uint16_t> data_; // what was uploaded, to tell where a draw reaches
};

} // namespace platform::gpu
