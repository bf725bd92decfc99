/*
 * Finds the photos of a folder and reads a chosen one away from the caller's thread. list() puts
 * each entry through the cheap tests first and opens the file last; an entry that fails is skipped
 * without a report. readAsync() measures the file again, since it may have changed after the
 * listing, and posts either the bytes or an error to the loop.
 */
#include "platform/camera/PhotoFolder.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/Ascii.h"
#include "platform/Loop.h"

namespace platform::camera {

namespace fs = std::filesystem;

fs::path PhotoFolder::folder() {
    return Folder.empty() ? defaultFolder() : Folder;
}

fs::path PhotoFolder::defaultFolder() {
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); pictures && *pictures)
        return pictures;
    // GLib gives null when no pictures folder is configured. An empty HOME counts as unset, as it
    // would make the result a relative path.
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : g_get_home_dir()) / "Pictures";
}

bool PhotoFolder::hasImageName(const fs::path& path) {
    // The name "IMG.JPG" passes, but a hidden file named just ".jpg" does not: std::filesystem
    // sees no extension in it.
    const std::string ext = lowerAscii(path.extension().string());
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png";
}

namespace {
bool startsLikeImage(const fs::path& file) {
    // Opened without blocking and checked again once open: a FIFO put in the file's place
    // after the folder was listed must not stall the listing.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char head[8] = {};
    ssize_t n = 0;
    // A short file leaves n below 8, so it cannot pass as PNG; three bytes are enough for JPEG.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n < 0) n = 0;
    static const unsigned char PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool jpeg = n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    bool png = n == 8 && std::equal(head, head + 8, PNG);
    return jpeg || png;
}
} // namespace

std::vector<PhotoEntry> PhotoFolder::list(const fs::path& folder) {
    std::vector<PhotoEntry> out;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return out;
    for (const auto& entry : it) {
        std::error_code e;
        // Follows symbolic links, so a link to a photo is listed too.
        if (!entry.is_regular_file(e) || e) continue;
        if (!hasImageName(entry.path())) continue;
        auto size = entry.file_size(e);
        if (e || size == 0 || size > MAX_FILE_BYTES) continue;
        auto time = entry.last_write_time(e);
        if (e) continue;
        if (!startsLikeImage(entry.path())) continue;
        PhotoEntry p;
        p.Path = entry.path();
        // Counted from the file clock's own epoch, which the standard leaves to the library; the
        // sort below needs only the order.
        p.ModifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
        p.Size = size;
        out.push_back(std::move(p));
    }
    std::sort(out.begin(), out.end(), [](const PhotoEntry& a, const PhotoEntry& b) {
        // Directory order is unspecified, so without the name files of equal time could change
        // places between listings.
        if (a.ModifiedNs != b.ModifiedNs) return a.ModifiedNs > b.ModifiedNs;
        return a.Path.filename() < b.Path.filename();
    });
    return out;
}

void PhotoFolder::readAsync(fs::path file, ReadDone done, Loop* loop) {
    Loop* target = loop ? loop : &Loop::main();
    auto fn = std::make_shared<ReadDone>(std::move(done));
    // One short-lived thread per pick: a pick is rare, and the loop outlives it.
    std::thread([file = std::move(file), fn, target] {
        // Held by pointer because the posted lambda's captures are const: the bytes can still be
        // moved out through it, not copied.
        auto result = std::make_shared<Result<Bytes>>(Result<Bytes>::failure(""));
        std::error_code ec;
        auto size = fs::file_size(file, ec);
        if (ec)
            *result = Result<Bytes>::failure("Couldn't read " + file.string() + ": " + ec.message());
        else if (size > MAX_FILE_BYTES)
            *result = Result<Bytes>::failure("Photo too large to read: " + file.string());
        else
            *result = Files::readBytes(file);
        target->post([fn, result] { (*fn)(std::move(*result)); });
    }).detach();
}

} // namespace platform::camera
