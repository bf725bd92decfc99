// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Up to this size a copy of the indices is kept, to tell where a draw reaches; a draw from
    // a bigger buffer makes its frame drawn whole.
    static constexpr std::size_t MAX_KEPT_BYTES = 32 * 1024;
    bool keepsCopy() const { return !data_.empty(); }

private:
    friend class Context;
    IndexBuffer(Context& context, int numIndices);
    int numIndices_;
    std::vector<std::uint16_t> data_; // what was uploaded, when the buffer is small enough to keep it
};

} // namespace platform::gpu
