#pragma once
// The app's folders and whole-file operations. Every call reports failure through its
// result (never an exception, never a crash); messages name the path and the cause.
//
//   appFolder()       the folder holding assets/: next to the executable in the build tree,
//                     <prefix>/share/kiwabi when installed
//   storageFolder()   private storage: $XDG_DATA_HOME/kiwabi (~/.local/share/kiwabi);
//                     setStorageFolder() overrides it (`--data-dir`, tests)
//   documentsFolder() $XDG_DOCUMENTS_DIR, else ~/Documents
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;

class Files {
public:
    using Path = std::filesystem::path;

    static Path appFolder();
    static void setAppFolder(const Path& folder);
    static Path storageFolder();
    static void setStorageFolder(const Path& folder);
    static Path documentsFolder();

    // `relative` inside `root`: fails for an absolute path, or one whose ".." parts (or
    // symbolic links inside root) would lead out of root.
    static Result<Path> resolveInside(const Path& root, const std::string& relative);

    static Result<Bytes> readBytes(const Path& file);
    static Result<std::string> readText(const Path& file);
    // Atomic replacement: a temporary file in the same folder, flushed to disk, renamed
    // over the old one. A failure at any step leaves the old file as it was.
    static Status writeBytes(const Path& file, const std::uint8_t* data, std::size_t size);
    static Status writeBytes(const Path& file, const Bytes& data) { return writeBytes(file, data.data(), data.size()); }
    static Status writeText(const Path& file, std::string_view text) {
        return writeBytes(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    static bool exists(const Path& path);       // a symbolic link counts, even a dangling one
    static bool isFile(const Path& path);       // a regular file (after links)
    static bool isDirectory(const Path& path);  // a directory (after links)
    // With the missing parents; an existing directory is success.
    static Status createDirectory(const Path& folder);
    // Names of the entries (not "." or ".."), sorted.
    static Result<std::vector<std::string>> listDirectory(const Path& folder);
    // A file, a link or a whole folder. Symbolic links are removed themselves, never
    // followed. A missing path is success (nothing left to delete).
    static Status deleteRecursive(const Path& path);
    // Rename within one file system (replaces a file at `to`).
    static Status move(const Path& from, const Path& to);
    static Status copyFile(const Path& from, const Path& to); // atomic at `to`
};

} // namespace platform
