// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/Long.h"

#include <cmath>
#include <cstdio>

#include "zuvo/ByteArray.h"

namespace zuvo {

// Moves a 64-bit value through a byte stream as two 32-bit words, builds one from a double and
// prints it as hex. The stream's endian setting picks the word order, and readExternal and
// writeExternal must branch alike, or a round trip would swap the halves.
void Long::readExternal(ByteArray& input) {
    if (input.endian() == ByteArray::Endian::BIG_ENDIAN_ORDER) {
        std::int32_t h = input.readInt();
        Low = input.readUnsignedInt();
        High = h;
    } else {
        std::uint32_t l = input.readUnsignedInt();
        High = input.readInt();
        Low = l;
    }
}

void Long::writeExternal(ByteArray& output) const {
    if (output.endian() == ByteArray::Endian::BIG_ENDIAN_ORDER) {
        output.writeInt(High);
        output.writeUnsignedInt(Low);
    } else {
        output.writeUnsignedInt(Low);
        output.writeInt(High);
    }
}

Long Long::readLong(ByteArray& input) {
    Long l;
    l.readExternal(input);
    return l;
}

void Long::writeLong(const std::optional<Long>& value, ByteArray& output) { value.value_or(Long()).writeExternal(output); }

Long Long::fromNumber(double n) {
    // NaN and infinities become zero, since casting them to an integer is undefined.
    if (!std::isfinite(n)) return Long();
    // Floor, not truncation, suits negatives: -1.5 gives high -1 and low 4294967294.5, floored
    // below to 4294967294, which together mean -2.
    double high = std::floor(n / 4294967296.0);
    double low = n - high * 4294967296.0;
    // Outside the 64-bit range the words wrap, as the integer conversion would.
    auto h = static_cast<std::int32_t>(static_cast<std::int64_t>(std::fmod(high, 4294967296.0)));
    auto l = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(low)));
    return Long(h, l);
}

std::string Long::toString() const {
    char buf[32];
    // Without the padding, High 1 with Low 5 would print as 0x15 instead of 0x100000005.
    if (High == 0) std::snprintf(buf, sizeof buf, "0x%x", Low);
    else std::snprintf(buf, sizeof buf, "0x%x%08x", static_cast<std::uint32_t>(High), Low);
    return buf;
}

} // namespace zuvo
