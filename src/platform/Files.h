// SPDX-License-Identifier: GPL-3.0-or-later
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
    // Forgets both folders set above.
    static void reset();
    static Path documentsFolder();

    // `relative` inside `root`: fails for an absolute path, or one whose ".." parts (or
    // symbolic links inside root) would lead out of root.
    static Result<Path> resolveInside(const Path& root, const std::string& relative);

    // Caps of whole-file reads, by kind of file.
    static constexpr std::size_t MANIFEST_MAX_BYTES = 64u << 20;
    static constexpr std::size_t STORE_MAX_BYTES = 16u << 20;
    static constexpr std::size_t PICTURE_MAX_BYTES = 64u << 20;
    static constexpr std::size_t SOUND_MAX_BYTES = 64u << 20;
    static constexpr std::size_t TEXT_MAX_BYTES = 16u << 20; // strings tables, settings files
    static constexpr std::size_t DEFAULT_MAX_BYTES = 256u << 20;

    // The whole of a regular file (links followed): a FIFO, a device or a folder is
    // refused without waiting on it, and so is a file of more than maxBytes.
    static Result<Bytes> readBytes(const Path& file, std::size_t maxBytes = DEFAULT_MAX_BYTES);
    static Result<std::string> readText(const Path& file, std::size_t maxBytes = DEFAULT_MAX_BYTES);
    // Atomic replacement: a temporary file in the same folder, flushed to disk, renamed
    // over the old one. A failure at any step leaves the old file as it was.
    static Status writeBytes(const Path& file, const std::uint8_t* data, std::size_t size);
    static Status writeBytes(const Path& file, const Bytes& data) { return writeBytes(file, data.data(), data.size()); }
    static Status writeText(const Path& file, std::string_view text) {
        return writeBytes(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    static bool exists(const Path& path);      // a symbolic link counts, even a dangling one
    static bool isFile(const Path& path);      // a regular file (after links)
    static bool isDirectory(const Path& path); // a directory (after links)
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
    // Deletes the temporary files that writes of processes no longer running left in the
    // folder (a write cut short by a crash or a kill); the number deleted.
    static int removeTemporaries(const Path& folder);
    // Whether a file name is that of a write's temporary file, and of which process.
    static bool isTemporaryName(const std::string& name, long* pid = nullptr);
};

} // namespace platform
