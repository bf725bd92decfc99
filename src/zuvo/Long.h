// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 64-bit two's-complement integer held as two 32-bit words, as binary messages carry it.
#include <cstdint>
#include <optional>
#include <string>

namespace zuvo {

class ByteArray;

struct Long {
    std::int32_t High = 0;
    std::uint32_t Low = 0;

    Long() = default;
    Long(std::int32_t high, std::uint32_t low) : High(high), Low(low) {}

    // Big-endian streams carry High then Low, little-endian ones Low then High.
    void readExternal(ByteArray& input);
    void writeExternal(ByteArray& output) const;
    static Long readLong(ByteArray& input);
    // None is written as eight zero bytes.
    static void writeLong(const std::optional<Long>& value, ByteArray& output);

    static Long fromNumber(double n);
    static Long fromInt64(std::int64_t n) {
        return Long(static_cast<std::int32_t>(n >> 32), static_cast<std::uint32_t>(n & 0xFFFFFFFFu));
    }
    double asNumber() const { return double(High) * 4294967296.0 + double(Low); }
    std::int64_t asInt64() const {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(High)) << 32) | Low);
    }
    bool equals(const Long& o) const { return High == o.High && Low == o.Low; }
    bool operator==(const Long& o) const = default;
    // "0xff" when High is 0, else "0x" + High (as unsigned) + Low padded to 8 digits.
    std::string toString() const;
};

} // namespace zuvo
