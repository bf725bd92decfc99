// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ObjectID.h"

#include "zuvo/ByteArray.h"

namespace zuvo {

// Converts a fixed-size identifier between raw bytes, stream and hex text; resize here both cuts
// and pads.
ObjectID::ObjectID(std::string bytes) : Value(std::move(bytes)) { Value.resize(SIZE, '0'); }

void ObjectID::readExternal(ByteArray& input) { Value = input.readUTFBytes(SIZE); }

void ObjectID::writeExternal(ByteArray& output) const {
    // Value is public and may have another length by now, so a copy is fitted to SIZE.
    std::string v = Value;
    v.resize(SIZE, '0');
    output.writeUTFBytes(v);
}

ObjectID ObjectID::readObjectID(ByteArray& input) {
    ObjectID id;
    id.readExternal(input);
    return id;
}

void ObjectID::writeObjectID(const ObjectID& id, ByteArray& output) { id.writeExternal(output); }

std::string ObjectID::toString() const {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // Unsigned, so bytes above 127 don't give negative indexes: 0xAF splits into 10 and 15, "af".
    for (unsigned char c : Value) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

} // namespace zuvo
