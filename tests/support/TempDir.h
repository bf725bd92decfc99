// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder under the system's temp folder, removed with everything in it when the
// object goes (write permission given back first, for tests that take it away).
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

struct TempDir {
    std::filesystem::path path;

    explicit TempDir(const std::string& prefix = "kiwabi-test") {
        static std::atomic<int> made{0};
        path = std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

} // namespace testsupport
