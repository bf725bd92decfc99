// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte strings written as hexadecimal pairs ("0D 00 02 61 62"), for tables of wire forms.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zuvo/ByteArray.h"

namespace testing_hex {

// Converts between byte strings and hexadecimal text in both directions. Parsing joins hex digits
// of either case two by two and skips every other character, so spacing is free; formatting gives
// upper-case pairs separated by single spaces.
inline std::vector<std::uint8_t> bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    int nibble = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(std::uint8_t(nibble * 16 + v));
            nibble = -1;
        }
    }
    // A digit left without a partner is dropped: "0D 0" gives the single byte 0x0D.
    return out;
}

inline zuvo::ByteArray buffer(const std::string& hex) { return zuvo::ByteArray(bytes(hex)); }

inline std::string hex(const std::vector<std::uint8_t>& b) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", b[i]);
        if (i) out += ' ';
        out += buf;
    }
    return out;
}

inline std::string hex(const zuvo::ByteArray& b) { return hex(b.bytes()); }

} // namespace testing_hex
