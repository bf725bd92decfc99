// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Files.h"

#include <SDL.h>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace platform {

namespace fs = std::filesystem;

namespace {
// Guards the two override paths below; an empty path means that no override is set.
std::mutex folderMutex;
fs::path appOverride, storageOverride;

std::string errnoText(int err) {
    return std::strerror(err);
}

// The error number is passed in, not read from errno here, so a caller can save it before a
// clean-up call such as close changes it.
std::string failText(const char* what, const fs::path& p, int err) {
    return std::string(what) + " " + p.string() + ": " + errnoText(err);
}

fs::path homeFolder() {
    // An unset or empty HOME falls through to the user database, and then to the temporary folder.
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path executableFolder() {
    if (char* base = SDL_GetBasePath()) { // works without SDL_Init
        fs::path p(base);
        SDL_free(base);
        return p.lexically_normal();
    }
    std::error_code ec;
    // The error_code form does not throw; if the link cannot be read, the current folder is used.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path(ec) : exe.parent_path();
}

bool hasAssets(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder / "assets", ec);
}

// Writes everything, retrying short writes and interruptions.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size, int& err) {
    // A write may take fewer bytes than asked, so the pointer and the remaining size move on by
    // what was taken. A size of zero succeeds without a write.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Deletes the entries of an open directory without following links; keeps going past
// failures and returns the first one.
int deleteContents(int dirFd, const fs::path& where) {
    // Takes over dirFd: closedir closes it at the end, or the branch below does when fdopendir
    // fails. The caller must not close it again.
    int firstError = 0;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        int e = errno;
        ::close(dirFd);
        return e;
    }
    // All names are collected before anything is deleted, so the removals cannot upset the reading
    // of the directory.
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) {
        std::string n = d->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    int fd = dirfd(dir);
    for (const auto& n : names) {
        struct stat st {};
        if (fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that has vanished in the meantime is already in the wanted state, so it is
            // no error.
            if (errno != ENOENT && !firstError) firstError = errno;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW guards the gap since fstatat: if the folder has been swapped for a link,
            // the open fails and the link's target is not entered.
            int sub = openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (!firstError) firstError = errno;
                continue;
            }
            int e = deleteContents(sub, where / n);
            if (e && !firstError) firstError = e;
            // Tried even after a failure inside the folder; firstError keeps the earlier, more
            // telling error.
            if (unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && !firstError) firstError = errno;
        } else if (unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT && !firstError) {
            firstError = errno;
        }
    }
    closedir(dir);
    return firstError;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
fs::path documentsFromUserDirs(const fs::path& home) {
    fs::path config;
    // A relative XDG_CONFIG_HOME is ignored, as the base directory standard asks.
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/')
        config = c;
    else
        config = home / ".config";
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // rfind from position 0 can match only at the start, so comment lines and other keys are
        // passed over.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // For "$HOME/Documents" the rest is "/Documents"; relative_path drops its slash, since
        // appending an absolute path would replace home altogether.
        if (v.rfind("$HOME", 0) == 0) return home / fs::path(v.substr(5)).relative_path();
        if (!v.empty() && v.front() == '/') return v;
    }
    return {};
}
} // namespace

// The folder set by setAppFolder wins, then the first place that holds assets: beside the program,
// in the installed share folder, or in a folder above. The lock covers only the copy of the
// override, not the disk searches.
Files::Path Files::appFolder() {
    {
        std::lock_guard lock(folderMutex);
        if (!appOverride.empty()) return appOverride;
    }
    fs::path exe = executableFolder();
    if (hasAssets(exe)) return exe;
    fs::path installed = (exe / ".." / "share" / "kiwabi").lexically_normal();
    if (hasAssets(installed)) return installed;
    // Tools and tests run from deeper inside the build tree: the nearest folder above
    // that holds assets/.
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.parent_path(); p = p.parent_path())
        if (hasAssets(p)) return p;
    // With no assets anywhere the program's own folder is returned, so the result does not tell
    // whether assets exist.
    return exe;
}

void Files::setAppFolder(const Path& folder) {
    std::lock_guard lock(folderMutex);
    appOverride = folder;
}

Files::Path Files::storageFolder() {
    {
        std::lock_guard lock(folderMutex);
        if (!storageOverride.empty()) return storageOverride;
    }
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "kiwabi";
    return homeFolder() / ".local" / "share" / "kiwabi";
}

void Files::setStorageFolder(const Path& folder) {
    std::lock_guard lock(folderMutex);
    storageOverride = folder;
}

void Files::reset() {
    std::lock_guard lock(folderMutex);
    appOverride.clear();
    storageOverride.clear();
}

// The environment comes first, then the user-dirs file, then Documents under home. The folder is
// not created or checked here.
Files::Path Files::documentsFolder() {
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d && *d == '/') return d;
    fs::path home = homeFolder();
    fs::path fromConfig = documentsFromUserDirs(home);
    return fromConfig.empty() ? home / "Documents" : fromConfig;
}

// Checks twice: first on the text of the path, then with symbolic links resolved. Both must stay
// inside root. The answer holds for the moment of the call; a link made later is not covered.
Result<Files::Path> Files::resolveInside(const Path& root, const std::string& relative) {
    fs::path rel(relative);
    auto fail = [&](const std::string& why) {
        return Result<Path>::failure("Path " + relative + " is outside " + root.string() + ": " + why);
    };
    if (relative.find('\0') != std::string::npos) return fail("contains a NUL character");
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return fail("absolute path");
    fs::path base = root.lexically_normal();
    // Normalising folds the ".." parts before the comparison: with root /data, "a/../b" gives
    // /data/b and passes, while "a/../../x" gives /x, which is "../x" from the root and is
    // refused.
    fs::path joined = (base / rel).lexically_normal();
    fs::path back = joined.lexically_relative(base);
    // The first path element is compared as a whole, so a file called "..notes" is still allowed.
    if (back.empty() || *back.begin() == "..") return fail("leads out of the folder");
    // Links inside the folder may still point out of it.
    std::error_code ec;
    // weakly_canonical resolves the part that exists and keeps the rest, so a file not yet created
    // can be checked. The root is resolved too, because it may itself be reached through a link.
    fs::path realBase = fs::weakly_canonical(base, ec);
    if (ec) return Result<Path>::failure("Couldn't resolve " + base.string() + ": " + ec.message());
    fs::path realJoined = fs::weakly_canonical(joined, ec);
    if (ec) return Result<Path>::failure("Couldn't resolve " + joined.string() + ": " + ec.message());
    fs::path realBack = realJoined.lexically_relative(realBase);
    if (realBack.empty() || *realBack.begin() == "..") return fail("a symbolic link leads out of the folder");
    // Returns the normalised path, not the one with links resolved.
    return joined;
}

Result<Bytes> Files::readBytes(const Path& file, std::size_t maxBytes) {
    // Not blocking: opening a FIFO for reading would wait for a writer for ever.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Result<Bytes>::failure(failText("Couldn't open", file, errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // Saved before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        return Result<Bytes>::failure(failText("Couldn't read", file, e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return Result<Bytes>::failure(failText("Couldn't read", file, EISDIR));
        return Result<Bytes>::failure("Couldn't read " + file.string() + ": not a regular file");
    }
    // Refused before any memory is reserved for the contents.
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return Result<Bytes>::failure("Couldn't read " + file.string() + ": " + std::to_string(st.st_size) +
                                      " bytes, more than the " + std::to_string(maxBytes) + " allowed");
    }
    // A regular file never blocks; reading on in blocking mode keeps the loop simple.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Bytes out;
    // The size is only a hint for the reservation. Files under /proc report 0 yet have contents,
    // so the loop reads until the end whatever the size said.
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return Result<Bytes>::failure(failText("Couldn't read", file, e));
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
        if (out.size() > maxBytes) { // grew while being read
            ::close(fd);
            return Result<Bytes>::failure("Couldn't read " + file.string() + ": more than the " +
                                          std::to_string(maxBytes) + " bytes allowed");
        }
    }
    ::close(fd);
    return out;
}

Result<std::string> Files::readText(const Path& file, std::size_t maxBytes) {
    auto bytes = readBytes(file, maxBytes);
    if (!bytes) return Result<std::string>::failure(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

// Writes a temporary file beside the target, flushes it and renames it over the target. Readers
// find the old contents or the new, never a part, and a failure before the rename leaves the old
// file as it was.
Status Files::writeBytes(const Path& file, const std::uint8_t* data, std::size_t size) {
    // Keeps names apart between threads and repeated writes; the process id in the name does so
    // between processes.
    static std::atomic<unsigned> counter{0};
    if (file.filename().empty()) return Status::failure("Couldn't write " + file.string() + ": not a file name");
    fs::path folder = file.parent_path();
    // A bare file name has no parent path. The temporary file has to share the target's folder,
    // because rename does not work across file systems.
    if (folder.empty()) folder = ".";
    std::string tempName(1, '.');
    tempName += file.filename().string();
    tempName += ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fs::path temp = folder / tempName;
    struct stat old {};
    // Replacing a regular file keeps its permission bits, since the new file takes its place; a
    // new file starts from 0644. The umask applies to either.
    mode_t mode = (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ? (old.st_mode & 07777) : 0644;
    // O_EXCL makes the open fail if the temporary name is taken, so an existing file or link is
    // not written through.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        const int e = errno;
        return Status::failure(failText("Couldn't write", file, e), e);
    }
    int err = 0;
    bool ok = writeAll(fd, data, size, err);
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false, err = errno;
    // The close runs in either case, but its error counts only when nothing failed earlier.
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return Status::failure(failText("Couldn't write", file, err), err);
    }
    // The rename itself reaches the disk with the folder's entry.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the folder is not reported: the new file is already in place by
    // then.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Status::success();
}

bool Files::exists(const Path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still exists here,
    // while isFile and isDirectory follow links.
    return fs::exists(fs::symlink_status(path, ec));
}

bool Files::isFile(const Path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::isDirectory(const Path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

Status Files::createDirectory(const Path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Status::failure("Couldn't create folder " + folder.string() + ": " + ec.message(), ec.value());
    if (!fs::is_directory(folder, ec))
        return Status::failure("Couldn't create folder " + folder.string() + ": a file is in the way");
    return Status::success();
}

Result<std::vector<std::string>> Files::listDirectory(const Path& folder) {
    std::error_code ec;
    std::vector<std::string> names;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return Result<std::vector<std::string>>::failure("Couldn't list " + folder.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    // A failed increment turns the iterator into the end one, so the loop stops by itself and the
    // error shows only here. A partial list is not returned.
    if (ec) return Result<std::vector<std::string>>::failure("Couldn't list " + folder.string() + ": " + ec.message());
    // The system gives the names in no particular order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Status Files::deleteRecursive(const Path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // A path that is already gone counts as deleted, so the call can be repeated.
        if (errno == ENOENT) return Status::success();
        return Status::failure(failText("Couldn't delete", path, errno));
    }
    if (!S_ISDIR(st.st_mode)) { // files and links (the link itself, never its target)
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Status::failure(failText("Couldn't delete", path, errno));
        return Status::success();
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Status::failure(failText("Couldn't delete", path, errno));
    // deleteContents closes fd, whatever it returns.
    int err = deleteContents(fd, path);
    // rmdir runs even after a failure, but its error, often just that the folder is not empty,
    // does not replace the first one.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT && !err) err = errno;
    if (err) return Status::failure(failText("Couldn't delete", path, err));
    return Status::success();
}

Status Files::move(const Path& from, const Path& to) {
    // rename replaces an existing file at the target and fails when the two paths lie on different
    // file systems; there is no fallback to copying.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Status::failure("Couldn't move " + from.string() + " to " + to.string() + ": " + errnoText(errno));
    return Status::success();
}

Status Files::copyFile(const Path& from, const Path& to) {
    // The whole file passes through memory, under readBytes' default limit. The copy gets its
    // permissions from writeBytes, not from the source.
    auto bytes = readBytes(from);
    if (!bytes) return bytes.status();
    return writeBytes(to, *bytes);
}

} // namespace platform

namespace platform {

bool Files::isTemporaryName(const std::string& name, long* pid) {
    // "." + file name + ".tmp-" + process id + "-" + counter, as writeBytes makes them.
    if (name.size() < 8 || name[0] != '.') return false;
    // The last mark counts, so a file name that itself contains ".tmp-" is still split correctly.
    // In ".save.dat.tmp-4321-7" the mark is at 9, the process id starts at 14 and the dash is at
    // 18. Below 2 there would be no file name between the dot and the mark.
    const auto tmp = name.rfind(".tmp-");
    if (tmp == std::string::npos || tmp < 2) return false;
    const auto dash = name.find('-', tmp + 5);
    if (dash == std::string::npos || dash == tmp + 5 || dash + 1 >= name.size()) return false;
    auto digits = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            if (name[k] < '0' || name[k] > '9') return false;
        // At least one digit and at most 11, which std::stol can hold in a 64-bit long.
        return to > from && to - from < 12;
    };
    if (!digits(tmp + 5, dash) || !digits(dash + 1, name.size())) return false;
    if (pid) *pid = std::stol(name.substr(tmp + 5, dash - tmp - 5));
    return true;
}

int Files::removeTemporaries(const Path& folder) {
    auto names = listDirectory(folder);
    // A folder that cannot be listed counts as having nothing to remove.
    if (!names) return 0;
    int removed = 0;
    for (const auto& name : *names) {
        long pid = 0;
        const bool ours = isTemporaryName(name, &pid);
        // Earlier builds' sound encoder named its own "." + name + ".tmp-" + six random
        // characters, with no process id.
        const auto tmp = name.rfind(".tmp-");
        // The mark's 5 characters and the 6 random ones make 11: ".a.ogg.tmp-x1Y2z3" has the mark
        // at 6 and is 17 long.
        const bool encoder = !ours && name.size() > 1 && name[0] == '.' && tmp != std::string::npos && tmp > 1 &&
                             name.size() == tmp + 11;
        if (!ours && !encoder) continue;
        // A write of a process still running (this one, or another instance) is left alone.
        if (ours && (pid == long(getpid()) || (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM)))) continue;
        struct stat st {};
        const Path p = folder / name;
        // lstat does not follow links, so a link or folder that happens to bear such a name is
        // left alone.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Without a process id, only a file untouched for an hour is taken for left over.
        if (encoder && ::time(nullptr) - st.st_mtime < 3600) continue;
        // Only files really deleted are counted; one that cannot be removed is passed over in
        // silence.
        if (::unlink(p.c_str()) == 0) ++removed;
    }
    return removed;
}

} // namespace platform
