// respack folder out.zip
// Builds a resource library package from a folder: every file below it becomes a member
// under its path (see zuvo/res/ResPackage.h for how names and kinds follow from paths).
// Any zip tool makes the same container; this one needs nothing beyond the build.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "zuvo/res/ResPackage.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: respack folder out.zip\n");
        return 2;
    }
    fs::path root = argv[1];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "respack: not a folder: %s\n", argv[1]);
        return 1;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        auto bytes = platform::Files::readBytes(it->path());
        if (!bytes) {
            std::fprintf(stderr, "respack: %s\n", bytes.error().c_str());
            return 1;
        }
        files.emplace_back(fs::relative(it->path(), root).generic_string(), std::move(*bytes));
    }
    if (ec) {
        std::fprintf(stderr, "respack: %s\n", ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto status = zuvo::ResPackage::writeFile(argv[2], files);
    if (!status) {
        std::fprintf(stderr, "respack: %s\n", status.error().c_str());
        return 1;
    }
    for (const auto& [name, data] : files) std::printf("%s (%zu bytes)\n", name.c_str(), data.size());
    return 0;
}
