// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 12-byte identifier: Value holds 12 characters whose codes are the bytes 0-255.
// On a stream it is exactly its 12 bytes.
#include <string>

namespace zuvo {

class ByteArray;

struct ObjectID {
    static constexpr std::size_t SIZE = 12;
    std::string Value = std::string(SIZE, '0');

    ObjectID() = default;
    // Takes the first 12 bytes, padding a shorter text with "0" characters.
    explicit ObjectID(std::string bytes);

    void readExternal(ByteArray& input);
    void writeExternal(ByteArray& output) const;
    static ObjectID readObjectID(ByteArray& input);
    static void writeObjectID(const ObjectID& id, ByteArray& output);

    bool equals(const ObjectID& o) const { return Value == o.Value; }
    bool operator==(const ObjectID& o) const { return Value == o.Value; }
    // 24 lower-case hexadecimal digits.
    std::string toString() const;
};

} // namespace zuvo
