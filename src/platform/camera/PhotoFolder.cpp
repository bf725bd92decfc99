// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/PhotoFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/Ascii.h"
#include "platform/Loop.h"
#include "platform/Workers.h"
#include "platform/codec/ImageDecoder.h"

namespace platform::camera {

namespace fs = std::filesystem;

// Finds photo files on disk and reads the one picked. walk() opens the root and hands it to a
// Walker, which goes down the tree and reports in batches, while list() reads a single folder and
// sorts it. Both filter by name first and then call check(), which opens the file and looks at its
// first bytes, so a name alone does not make a photo. Folders and files below the starting folder
// are opened relative to their parent's descriptor. readAsync() loads a whole file on a worker
// thread.
fs::path PhotoFolder::folder() {
    return Folder.empty() ? defaultFolder() : Folder;
}

fs::path PhotoFolder::defaultFolder() {
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); pictures && *pictures)
        return pictures;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : g_get_home_dir()) / "Pictures";
}

// Only the last extension counts: "A.JPG" passes, "a.jpg.part" does not. A file named just ".jpg"
// has no extension for std::filesystem and fails too.
bool PhotoFolder::hasImageName(const fs::path& path) {
    const std::string ext = lowerAscii(path.extension().string());
    for (const char* e : {".jpg", ".jpeg", ".png", ".heic", ".heif", ".hif", ".webp"})
        if (ext == e) return true;
    return false;
}

// Equal entries give false both ways, as std::sort requires. The path settles equal times, so the
// order does not depend on how the folder was read.
bool newerFirst(const PhotoEntry& a, const PhotoEntry& b) {
    if (a.ModifiedNs != b.ModifiedNs) return a.ModifiedNs > b.ModifiedNs;
    return a.Path < b.Path;
}

namespace {
int64_t nanosOf(const struct stat& st) {
    // Widened before multiplying, so that a 32-bit time_t cannot overflow. 2 s and 5 ns give
    // 2000000005.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Why the file at dirfd/name is no photo, or empty when it is one (st filled in).
std::string check(int dirfd, const char* name, struct stat& st) {
    // Opened without blocking and checked again once open: a FIFO put in the file's place
    // after the folder was listed must not stall the walk.
    int fd = ::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) return "link loop";
        if (errno == ENOENT) return "broken link";
        return std::string("cannot be opened: ") + std::strerror(errno);
    }
    // The tests below run in order and stop at the first that fails, so only a regular, non-empty
    // file of at most MAX_FILE_BYTES is read. They use the open descriptor, so they describe the
    // very file whose bytes are sniffed.
    unsigned char head[64] = {};
    ssize_t n = -1;
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = "cannot be read";
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_size == 0)
        why = "empty file";
    else if (uintmax_t(st.st_size) > PhotoFolder::MAX_FILE_BYTES)
        why = "too large to read";
    else if ((n = ::read(fd, head, sizeof head)) <= 0)
        why = "cannot be read";
    ::close(fd);
    // Past this point n is above zero, so the cast to size_t below is sound.
    if (!why.empty()) return why;
    switch (codec::ImageDecoder::sniff(head, size_t(n))) {
    case codec::ImageFormat::Jpeg:
    case codec::ImageFormat::Png:
    case codec::ImageFormat::Heif:
    case codec::ImageFormat::WebP: return {};
    default: return "not an image";
    }
}

// The state of one walk, shared by all levels of the recursion. seen holds the device and inode of
// the folders met, which name a folder whatever path or link led to it.
struct Walker {
    const std::function<bool(WalkBatch&)>& each;
    int batchMs;
    WalkBatch batch;
    std::set<std::pair<dev_t, ino_t>> seen;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    bool stopped = false;

    void flush(bool done) {
        // Once each has returned false it is not called again, not even for the final batch with
        // Done set.
        if (stopped) return;
        batch.Done = done;
        if (!each(batch)) stopped = true;
        // The callback may have moved things out of the batch, so a new one is started instead of
        // reusing it.
        batch = WalkBatch{};
        last = std::chrono::steady_clock::now();
    }
    void maybeFlush() {
        // Time alone sends nothing: an interval in which nothing was found gives no empty batch.
        if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(batchMs) &&
            (!batch.Photos.empty() || !batch.Skipped.empty()))
            flush(false);
    }

    // Takes over fd: closedir() closes it on the way out, or it is closed by hand when fdopendir()
    // fails. It stays open while subfolders are walked, as they are opened relative to it.
    void folder(int fd, const fs::path& path, int depth) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            batch.Skipped.emplace_back(path, "folder cannot be read");
            return;
        }
        struct Closer {
            DIR* d;
            ~Closer() { ::closedir(d); }
        } closer{dir};
        std::vector<std::pair<std::string, bool>> names; // name, is a folder (or a link to one)
        while (dirent* e = ::readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.') continue; // ".", ".." and hidden folders and files
            // The name is copied because the next readdir() may overwrite the entry.
            names.emplace_back(n, false);
        }
        const int dfd = ::dirfd(dir);
        // Subfolders wait until this folder's own files are done, so its photos are reported ahead
        // of those further down.
        std::vector<std::string> subfolders;
        for (auto& [name, isDir] : names) {
            if (stopped) break;
            struct stat st {};
            // follows links; a file that is neither folder nor photo-named is none of our business
            if (::fstatat(dfd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
                subfolders.push_back(name);
                continue;
            }
            const fs::path file = path / name;
            if (!PhotoFolder::hasImageName(file)) continue;
            // Filled by check() from the opened file, so the time and size kept below belong to
            // the file that was examined, even if the name was replaced after the first stat.
            struct stat fst {};
            std::string why = check(dfd, name.c_str(), fst);
            if (!why.empty()) {
                batch.Skipped.emplace_back(file, why);
                continue;
            }
            PhotoEntry p;
            p.Path = file;
            p.ModifiedNs = nanosOf(fst);
            p.Size = uintmax_t(fst.st_size);
            batch.Photos.push_back(std::move(p));
        }
        for (auto& name : subfolders) {
            if (stopped) break;
            const fs::path sub = path / name;
            // O_DIRECTORY makes the open fail if something other than a folder has taken the name
            // since it was listed.
            int sfd = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
            if (sfd < 0) {
                batch.Skipped.emplace_back(sub, std::string("folder cannot be read: ") + std::strerror(errno));
                continue;
            }
            struct stat st {};
            if (::fstat(sfd, &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) {
                ::close(sfd);
                batch.Skipped.emplace_back(sub, "link loop (folder already listed)");
                continue;
            }
            // The root has depth 0, so a folder at depth 24 is still listed and one at 25 is
            // skipped.
            if (depth + 1 > PhotoFolder::MAX_DEPTH) {
                ::close(sfd);
                batch.Skipped.emplace_back(sub, "folder too deep");
                continue;
            }
            folder(sfd, sub, depth + 1);
            maybeFlush();
        }
    }
};
} // namespace

void PhotoFolder::walk(const fs::path& root, const std::function<bool(WalkBatch&)>& each, int batchMs) {
    Walker w{each, batchMs, {}, {}};
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        // The root is entered first, so a link further down that leads back to it is skipped.
        w.seen.insert({st.st_dev, st.st_ino});
        w.folder(fd, root, 0);
    } else if (fd >= 0) {
        ::close(fd);
    }
    // Runs even when the root could not be opened; the caller then gets one empty batch with Done
    // set.
    w.flush(true);
}

std::vector<PhotoEntry> PhotoFolder::list(const fs::path& folder) {
    std::vector<PhotoEntry> out;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || !hasImageName(e->d_name)) continue;
        struct stat st {};
        // Unlike walk(), this drops the reason and leaves the file out without a report.
        if (!check(::dirfd(dir), e->d_name, st).empty()) continue;
        PhotoEntry p;
        p.Path = folder / e->d_name;
        p.ModifiedNs = nanosOf(st);
        p.Size = uintmax_t(st.st_size);
        out.push_back(std::move(p));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), newerFirst);
    return out;
}

void PhotoFolder::readAsync(fs::path file, ReadDone done, Loop* loop) {
    // One worker for the picks: a pick is rare. Joined when the program ends.
    static Workers readers(1);
    readers.run<Result<Bytes>>(
        [file = std::move(file)] {
            // The size is tested before anything is loaded, as the file may have grown since it
            // was listed. A file of exactly MAX_FILE_BYTES still passes, as in check().
            std::error_code ec;
            auto size = fs::file_size(file, ec);
            if (ec) return Result<Bytes>::failure("Couldn't read " + file.string() + ": " + ec.message());
            if (size > MAX_FILE_BYTES) return Result<Bytes>::failure("Photo too large to read: " + file.string());
            return Files::readBytes(file);
        },
        std::move(done), loop);
}

} // namespace platform::camera
