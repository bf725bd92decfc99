// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Collects what Console logs while a test runs (levels: 0 info, 1 warning, 2 error).
#include <string>
#include <utility>
#include <vector>

#include "zuvo/Console.h"

struct LogCapture {
    std::vector<std::pair<int, std::string>> Lines;
    LogCapture() {
        zuvo::Console::LogHook = [this](int level, const std::string& t) { Lines.emplace_back(level, t); };
    }
    ~LogCapture() { zuvo::Console::LogHook = nullptr; }
    // Lines at that level that start with text.
    int count(int level, const std::string& text) const {
        int n = 0;
        for (const auto& [l, t] : Lines)
            if (l == level && t.rfind(text, 0) == 0) ++n;
        return n;
    }
    int errors() const {
        int n = 0;
        for (const auto& l : Lines) n += l.first == 2;
        return n;
    }
};
