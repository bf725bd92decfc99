// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's stand-in for the camera roll: the photo files (JPEG, PNG, HEIC/HEIF, WebP)
// of the pictures folder and its subfolders, newest first. The folder is the one given on the
// command line, else the user's pictures folder as GLib reports it, else ~/Pictures.
//
// walk() goes through a folder tree safely: every folder is listed once however links point
// (a link back to a folder already listed is a loop and is skipped), hidden folders are left
// out, only regular files are opened and never in a way that blocks, an unreadable folder is
// passed by, and every file with a photo's name that is not offered is reported with why.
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

// Newest first, ties by path.
bool newerFirst(const PhotoEntry& a, const PhotoEntry& b);

// What a walk found since its last report.
struct WalkBatch {
    std::vector<PhotoEntry> Photos;
    // A file or folder passed by, and why ("empty file", "not an image", "link loop", ...).
    std::vector<std::pair<std::filesystem::path, std::string>> Skipped;
    bool Done = false; // the last batch of the walk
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

    // Folders deeper than this below the root are not entered.
    static constexpr int MAX_DEPTH = 24;

    // Whether a name ends in .jpg, .jpeg, .png, .heic, .heif, .hif or .webp (any case).
    static bool hasImageName(const std::filesystem::path& path);
    // Walks root and its subfolders, reporting through each what it found, in batches (one
    // at least every batchMs, and a last one with Done set); each returning false stops the
    // walk. The photos come in the order the folders are read, not sorted.
    static void walk(const std::filesystem::path& root, const std::function<bool(WalkBatch&)>& each,
                     int batchMs = 25);
    // The photos of one folder (not its subfolders): regular files with an image name whose
    // first bytes are a picture, newest first (ties by name). A missing or unreadable folder
    // gives an empty list.
    static std::vector<PhotoEntry> list(const std::filesystem::path& folder);

    // Reads a whole file on a worker; done runs on the loop's thread (Loop::main() when null).
    using ReadDone = std::function<void(Result<Bytes>)>;
    static void readAsync(std::filesystem::path file, ReadDone done, Loop* loop = nullptr);

private:
    static inline std::filesystem::path Folder;
};

} // namespace platform::camera
