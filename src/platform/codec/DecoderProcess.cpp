// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/DecoderProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/codec/JpegXr.h"

#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace platform::codec {

#if !defined(__linux__)

Result<Bitmap> DecoderProcess::decode(const uint8_t* data, size_t size) {
    return JpegXr::decodeInProcess(data, size); // no helper process here: the decoder runs in this one
}
int DecoderProcess::processId() {
    return 0;
}
void DecoderProcess::setTimeout(int) {}

#else

namespace {

// The helper finds its socket and its shared memory file here, and this variable in its
// environment tells it to serve rather than run the program.
constexpr int SOCKET_FD = 3;
constexpr int MEMORY_FD = 4;
constexpr const char* MODE_VARIABLE = "KIWABI_JXR_DECODER";
constexpr uint32_t REQUEST_MAGIC = 0x4A585251; // "QRXJ"
constexpr uint32_t ANSWER_MAGIC = 0x4A585241;
constexpr size_t MAX_MESSAGE = 4096;
// A shared memory file grown past this (a very large picture) is given up after its decode.
constexpr size_t KEEP_MEMORY_BYTES = 8u * 1024 * 1024;
constexpr size_t FIRST_MEMORY_BYTES = 2u * 1024 * 1024;

struct Request {
    uint32_t magic;
    uint32_t reserved;
    uint64_t inputBytes;   // the file, at the start of the shared memory
    uint64_t outputOffset; // where the pixels go
};

struct Answer {
    uint32_t magic;
    int32_t ok, width, height, transparent;
    uint32_t messageLength;
};

size_t alignUp(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}

bool sendAll(int fd, const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    while (n > 0) {
        ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

// Exactly n bytes, unless the other side goes away or the deadline (when given) passes.
bool receiveAll(int fd, void* p, size_t n, const std::chrono::steady_clock::time_point* deadline) {
    auto* b = static_cast<uint8_t*>(p);
    while (n > 0) {
        if (deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return false;
            pollfd pfd{fd, POLLIN, 0};
            int r = ::poll(&pfd, 1, int(std::min<long long>(left, 1 << 30)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
        }
        ssize_t k = ::recv(fd, b, n, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

// ---- the helper's side ----

// A mapping of the shared memory file, grown on demand.
struct Mapping {
    int fd = -1;
    uint8_t* base = nullptr;
    size_t length = 0;

    // Maps at least n bytes of the file; the file must already be that long.
    bool cover(size_t n) {
        if (base && length >= n) return true;
        if (base) ::munmap(base, length);
        base = nullptr;
        length = 0;
        void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) return false;
        base = static_cast<uint8_t*>(p);
        length = n;
        return true;
    }
    void release() {
        if (base) ::munmap(base, length);
        base = nullptr;
        length = 0;
    }
    size_t fileSize() const {
        struct stat st = {};
        return ::fstat(fd, &st) == 0 ? size_t(st.st_size) : 0;
    }
};

[[noreturn]] void serve() {
    Mapping memory{MEMORY_FD};
    for (;;) {
        Request q{};
        if (!receiveAll(SOCKET_FD, &q, sizeof q, nullptr) || q.magic != REQUEST_MAGIC) ::_exit(0);
        Answer a{ANSWER_MAGIC, 0, 0, 0, 0, 0};
        std::string message;
        size_t fileSize = memory.fileSize();
        if (q.inputBytes > fileSize || q.outputOffset < q.inputBytes || !memory.cover(size_t(q.inputBytes))) {
            message = "JPEG XR: the decoder got no file";
        } else {
            // the decoder copies the file before it asks for rows (which may move the mapping)
            message = detail::decodeJpegXrInto(
                memory.base, size_t(q.inputBytes), [&](int w, int h, bool transparent) -> uint32_t* {
                    size_t need = size_t(q.outputOffset) + size_t(w) * size_t(h) * 4;
                    if (memory.fileSize() < need && ::ftruncate(memory.fd, off_t(need)) != 0) return nullptr;
                    if (!memory.cover(need)) return nullptr;
                    a.width = w;
                    a.height = h;
                    a.transparent = transparent;
                    return reinterpret_cast<uint32_t*>(memory.base + q.outputOffset);
                });
            a.ok = message.empty();
        }
        if (message.size() > MAX_MESSAGE) message.resize(MAX_MESSAGE);
        a.messageLength = uint32_t(message.size());
        if (!sendAll(SOCKET_FD, &a, sizeof a) || !sendAll(SOCKET_FD, message.data(), message.size())) ::_exit(0);
        // a very large picture's mapping is not kept
        if (memory.length > KEEP_MEMORY_BYTES) memory.release();
    }
}

// Runs before the program's own start-up: a helper never reaches main.
__attribute__((constructor(101))) void serveWhenStartedAsHelper() {
    const char* mode = std::getenv(MODE_VARIABLE);
    if (!mode || std::strcmp(mode, "1") != 0) return;
    struct stat s = {};
    struct stat m = {};
    if (::fstat(SOCKET_FD, &s) != 0 || !S_ISSOCK(s.st_mode) || ::fstat(MEMORY_FD, &m) != 0 || !S_ISREG(m.st_mode)) {
        ::unsetenv(MODE_VARIABLE); // not started by us: run as the program
        return;
    }
    serve();
}

// ---- the app's side ----

class Helper {
public:
    static Helper& get() {
        static Helper* h = new Helper; // never destroyed: decodes may run while the program ends
        return *h;
    }

    Result<Bitmap> decode(const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        using R = Result<Bitmap>;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs.load());
        size_t outputOffset = alignUp(size, 64);
        // a helper that went away since the last decode is replaced before this one is sent
        if (pid_ > 0 && !alive()) stop();
        for (int attempt = 0;; ++attempt) {
            if (pid_ <= 0) {
                std::string why = start();
                if (!why.empty()) return R::failure(why);
            }
            if (!share(data, size, outputOffset)) {
                stop();
                return R::failure("JPEG XR: no shared memory for the decoder");
            }
            Request q{REQUEST_MAGIC, 0, size, outputOffset};
            if (sendAll(socket_, &q, sizeof q)) break;
            stop(); // it went away just now: one new helper gets the request
            if (attempt > 0) return R::failure("JPEG XR: the decoder process cannot be reached");
        }
        R result = answer(outputOffset, deadline);
        if (!result || memory_.length > KEEP_MEMORY_BYTES) stop();
        return result;
    }

    int processId() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pid_ > 0 && alive() ? int(pid_) : 0;
    }

    std::atomic<int> timeoutMs{DecoderProcess::DEFAULT_TIMEOUT_MS};

private:
    // Reaps the helper when it has ended (its id may then belong to another process).
    bool alive() {
        if (reaped_) return false;
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == 0) return true;
        if (r == pid_ || errno == ECHILD) reaped_ = true;
        return false;
    }

    std::string start() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return "JPEG XR: no socket for the decoder";
        int memfd = ::memfd_create("kiwabi-jxr", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        // the helper may grow the file but never shrink it under this process's mapping
        if (memfd < 0 || ::ftruncate(memfd, off_t(FIRST_MEMORY_BYTES)) != 0 ||
            ::fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
            if (memfd >= 0) ::close(memfd);
            ::close(pair[0]);
            ::close(pair[1]);
            return "JPEG XR: no shared memory for the decoder";
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], SOCKET_FD);
        posix_spawn_file_actions_adddup2(&actions, memfd, MEMORY_FD);
        posix_spawn_file_actions_addclosefrom_np(&actions, MEMORY_FD + 1);
        // jxrlib's complaints about damaged files are not ours to print
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> env;
        for (char** e = environ; e && *e; ++e)
            if (std::strncmp(*e, MODE_VARIABLE, std::strlen(MODE_VARIABLE)) != 0) env.emplace_back(*e);
        env.push_back(std::string(MODE_VARIABLE) + "=1");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char name[] = "kiwabi-jxr-decoder";
        char* argv[] = {name, nullptr};

        pid_t pid = 0;
        int err = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(pair[1]);
        if (err != 0) {
            ::close(pair[0]);
            ::close(memfd);
            return "JPEG XR: the decoder process cannot start (" + std::string(std::strerror(err)) + ")";
        }
        pid_ = pid;
        reaped_ = false;
        socket_ = pair[0];
        memory_ = Mapping{memfd};
        return {};
    }

    // Ends the helper (if any) and forgets its socket and memory.
    void stop() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = 0;
        memory_.release();
        if (memory_.fd >= 0) ::close(memory_.fd);
        memory_ = Mapping{};
    }

    // Puts the file at the start of the shared memory.
    bool share(const uint8_t* data, size_t size, size_t outputOffset) {
        size_t need = std::max(outputOffset, size_t(1));
        if (memory_.fileSize() < need && ::ftruncate(memory_.fd, off_t(need)) != 0) return false;
        if (!memory_.cover(std::max(need, std::min(memory_.fileSize(), KEEP_MEMORY_BYTES)))) return false;
        std::memcpy(memory_.base, data, size);
        return true;
    }

    Result<Bitmap> answer(size_t outputOffset, std::chrono::steady_clock::time_point deadline) {
        using R = Result<Bitmap>;
        const R stopped = R::failure("JPEG XR is damaged (the decoder stopped)");
        Answer a{};
        if (!receiveAll(socket_, &a, sizeof a, &deadline) || a.magic != ANSWER_MAGIC || a.messageLength > MAX_MESSAGE)
            return stopped;
        std::string message(a.messageLength, '\0');
        if (!receiveAll(socket_, message.data(), message.size(), &deadline)) return stopped;
        if (!a.ok) return R::failure(message.empty() ? "JPEG XR cannot be decoded" : message);
        if (!Bitmap::sizeAllowed(a.width, a.height)) return stopped;
        size_t rowBytes = size_t(a.width) * 4;
        size_t need = outputOffset + rowBytes * size_t(a.height);
        // the helper cannot shrink the file: once this long, it stays this long
        if (memory_.fileSize() < need || !memory_.cover(need)) return stopped;
        Bitmap out(a.width, a.height, a.transparent != 0);
        const auto* src = reinterpret_cast<const uint32_t*>(memory_.base + outputOffset);
        // pixels from another process are made valid here: opaque is opaque, colour within alpha
        for (int y = 0; y < a.height; ++y, src += a.width) {
            uint32_t* dst = out.row(y);
            if (!a.transparent) {
                for (int x = 0; x < a.width; ++x) dst[x] = src[x] | 0xFF000000u;
                continue;
            }
            for (int x = 0; x < a.width; ++x) {
                uint32_t p = src[x], al = p >> 24;
                if (al == 255) {
                    dst[x] = p;
                    continue;
                }
                uint32_t r = std::min((p >> 16) & 255, al), g = std::min((p >> 8) & 255, al), b = std::min(p & 255, al);
                dst[x] = (al << 24) | (r << 16) | (g << 8) | b;
            }
        }
        return out;
    }

    std::mutex mutex_;
    pid_t pid_ = 0;
    bool reaped_ = false;
    int socket_ = -1;
    Mapping memory_;
};

} // namespace

Result<Bitmap> DecoderProcess::decode(const uint8_t* data, size_t size) {
    return Helper::get().decode(data, size);
}
int DecoderProcess::processId() {
    return Helper::get().processId();
}
void DecoderProcess::setTimeout(int milliseconds) {
    Helper::get().timeoutMs = std::max(1, milliseconds);
}

#endif

} // namespace platform::codec
