// SPDX-License-Identifier: GPL-3.0-or-later
// respack folder out.zip
// Builds a resource library package from a folder: every file below it becomes a member
// under its path (see zuvo/res/ResPackage.h for how names and kinds follow from paths).
// Any zip tool makes the same container; this one needs nothing beyond the build.
// A link to a file inside the folder is stored as that file under the link's name; a link
// that leads out of the folder is refused, so a package never carries what lies beside it.
// Every failure is a message and exit code 1 (2 for a wrong command line).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "zuvo/res/ResPackage.h"

namespace fs = std::filesystem;

namespace {

int pack(const fs::path& root, const char* out) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "respack: not a folder: %s\n", root.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Named by where it stands, never by where a link leads.
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink(ec)) {
            auto inside = platform::Files::resolveInside(root, name);
            if (!inside) {
                std::fprintf(stderr, "respack: refusing %s: %s\n", it->path().c_str(), inside.error().c_str());
                return 1;
            }
        }
        if (!it->is_regular_file(ec)) continue; // folders (links to them are not followed) and devices
        auto bytes = platform::Files::readBytes(it->path());
        if (!bytes) {
            std::fprintf(stderr, "respack: %s\n", bytes.error().c_str());
            return 1;
        }
        files.emplace_back(name, std::move(*bytes));
    }
    if (ec) {
        std::fprintf(stderr, "respack: %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto status = zuvo::ResPackage::writeFile(out, files);
    if (!status) {
        std::fprintf(stderr, "respack: %s\n", status.error().c_str());
        return 1;
    }
    for (const auto& [name, data] : files) std::printf("%s (%zu bytes)\n", name.c_str(), data.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: respack folder out.zip\n");
        return 2;
    }
    try {
        return pack(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "respack: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "respack: unexpected error\n");
    }
    return 1;
}
