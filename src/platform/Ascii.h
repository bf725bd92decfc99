// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Letter case of names, keys and file extensions: only A to Z change; every other byte (UTF-8
// included) stays, whatever the C locale says.
#include <string>
#include <string_view>

namespace platform {

inline std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

} // namespace platform
