#pragma once
// The desktop's stand-in for the camera roll: the image files (JPEG, PNG) of one folder,
// newest first. The folder is the one given on the command line, else the user's pictures
// folder as GLib reports it, else ~/Pictures.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Result.h"

namespace platform {
class Loop;
}

namespace platform::camera {

struct PhotoEntry {
    std::filesystem::path Path;
    std::int64_t ModifiedNs = 0; // last modification, nanoseconds since the epoch
    std::uintmax_t Size = 0;
};

class PhotoFolder {
public:
    // Larger files are not offered (no camera photo comes near it).
    static constexpr std::uintmax_t MAX_FILE_BYTES = 128u * 1024 * 1024;

    // The folder the picker shows; empty: the default below.
    static void setFolder(std::filesystem::path folder) { Folder = std::move(folder); }
    static void reset() { Folder.clear(); }
    static std::filesystem::path folder();
    static std::filesystem::path defaultFolder();

    // Whether a name ends in .jpg, .jpeg or .png (any case).
    static bool hasImageName(const std::filesystem::path& path);
    // Regular files with an image name whose first bytes are JPEG or PNG, newest first (ties
    // by name). A missing or unreadable folder gives an empty list.
    static std::vector<PhotoEntry> list(const std::filesystem::path& folder);

    // Reads a whole file on a worker; done runs on the loop's thread (Loop::main() when null).
    using ReadDone = std::function<void(Result<Bytes>)>;
    static void readAsync(std::filesystem::path file, ReadDone done, Loop* loop = nullptr);

private:
    static inline std::filesystem::path Folder;
};

} // namespace platform::camera
