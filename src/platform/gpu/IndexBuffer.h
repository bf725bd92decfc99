#pragma once
// 16-bit vertex indices.
#include <cstdint>
#include <vector>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class IndexBuffer : public Resource {
public:
    // Replaces indices [startIndex, startIndex + count).
    void upload(const std::uint16_t* data, int startIndex, int count);
    int numIndices() const { return numIndices_; }

private:
    friend class Context;
    IndexBuffer(Context& context, int numIndices);
    int numIndices_;
    std::vector<std::uint16_t> data_; // what was uploaded, to tell where a draw reaches
};

} // namespace platform::gpu
