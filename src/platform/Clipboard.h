// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system clipboard (text). Without SDL video (headless runs) it is kept in memory.
#include <string>

namespace platform {

class Clipboard {
public:
    static void setText(const std::string& text);
    static std::string getText();
    static bool hasText();
};

} // namespace platform
