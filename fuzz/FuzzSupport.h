// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets share: stopping the run on a broken promise, and a scratch folder
// of the process (in memory where the machine has one).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zuvo/Console.h"

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// The log is thrown away: millions of runs must not write millions of lines.
inline void quietLog() {
    zuvo::Console::DebugOutput = [](const std::string&) {};
    zuvo::Console::LogHook = nullptr;
}

// Removed when the process ends.
inline std::filesystem::path scratch(const std::string& name) {
    static std::filesystem::path made;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
    auto dir = base / ("kiwabi-fuzz-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir, ec);
    made = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
    return dir;
}

} // namespace fuzz
