// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/Thumbnailer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/camera/Orientation.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/codec/ImageDecoder.h"

namespace platform::camera {

namespace fs = std::filesystem;

// Turns photo files into square thumbnails on worker threads and delivers them through
// OnThumbnail. A request runs make on a worker: map reads the file into private memory, the
// decoder shrinks it, squareDown averages the centre square, and the result is turned upright
// last. The worker holds its own copies of the path and side, so it doesn't touch the object; only
// the delivery does, after checking the shared Alive flag.
Thumbnailer::Thumbnailer(int side, Loop* loop, int threads) : Target(loop), Side(side), Pool(threads) {}

// Alive is cleared before Pool, the last member, is destroyed, so a result delivered later finds
// it false and is dropped.
Thumbnailer::~Thumbnailer() {
    *Alive = false;
}

void Thumbnailer::request(int index, fs::path file) {
    Pool.run<Result<Bitmap>>([file = std::move(file), side = Side] { return make(file, side); },
                             [this, alive = Alive, index](Result<Bitmap> thumbnail) {
                                 // alive is tested first because this object may be gone by now;
                                 // the captured shared pointer keeps the flag itself readable.
                                 if (*alive && OnThumbnail) OnThumbnail(index, std::move(thumbnail));
                             },
                             Target, index);
}

void Thumbnailer::cancel(int index) {
    Pool.cancel(index);
}

Bitmap Thumbnailer::squareDown(const Bitmap& picture, int side) {
    Bitmap out(side, side, false, 0xFF000000);
    const int w = picture.width(), h = picture.height();
    const int sq = std::min(w, h);
    const int x0 = (w - sq) / 2, y0 = (h - sq) / 2;
    for (int oy = 0; oy < side; ++oy) {
        // Each output row covers source rows sy0 up to but not including sy1. A 500 x 375 picture
        // at side 128 gives sq 375 and x0 62, so cells are 2 or 3 pixels wide. When sq is smaller
        // than side, the max still takes one pixel, which repeats source pixels and keeps n above
        // zero.
        const int sy0 = y0 + int(int64_t(oy) * sq / side),
                  sy1 = std::max(sy0 + 1, y0 + int(int64_t(oy + 1) * sq / side));
        uint32_t* dst = out.row(oy);
        for (int ox = 0; ox < side; ++ox) {
            const int sx0 = x0 + int(int64_t(ox) * sq / side);
            const int sx1 = std::max(sx0 + 1, x0 + int(int64_t(ox + 1) * sq / side));
            uint32_t r = 0, g = 0, b = 0, n = 0;
            for (int sy = sy0; sy < sy1; ++sy) {
                const uint32_t* src = picture.row(sy);
                for (int sx = sx0; sx < sx1; ++sx) {
                    uint32_t p = src[sx];
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                    ++n;
                }
            }
            // Over black, as the photo is shown (premultiplied colour is exactly that).
            dst[ox] = 0xFF000000u | ((r / n) << 16) | ((g / n) << 8) | (b / n);
        }
    }
    return out;
}

namespace {
// The file read into memory of its own, given back whole when done: a photo's bytes never
// enter the worker's heap, which would keep them (glibc keeps a thread's freed memory for it).
// Read, not mapped: a file cut short while mapped would stop the app at the next read.
struct Mapped {
    const uint8_t* data = nullptr;
    size_t size = 0;
    ~Mapped() {
        if (data && size) ::munmap(const_cast<uint8_t*>(data), size);
    }
};

Result<bool> map(const fs::path& file, Mapped& m) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; fstat then turns both away.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Result<bool>::failure("Couldn't open " + file.string());
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "Not a regular file: " + file.string();
    else if (st.st_size == 0)
        why = "Empty file: " + file.string();
    else if (uintmax_t(st.st_size) > PhotoFolder::MAX_FILE_BYTES)
        why = "Photo too large to read: " + file.string();
    if (why.empty()) {
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            why = "Couldn't read " + file.string();
        } else {
            m.data = static_cast<const uint8_t*>(p);
            m.size = size_t(st.st_size);
            size_t got = 0;
            // read may return less than asked, so it loops; end of file or an error ends the loop
            // and keeps what has arrived.
            while (got < m.size) {
                ssize_t n = ::read(fd, static_cast<uint8_t*>(p) + got, m.size - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += size_t(n);
            }
            // Whole pages past the data are returned: 5000 bytes read of an expected 10000 keep
            // 8192 and unmap 4096. With nothing read the entire mapping goes, and size 0 stops the
            // destructor from unmapping it again.
            if (got == 0) why = "Couldn't read " + file.string();
            // a file that shrank since: what was read is the file
            ::munmap(static_cast<uint8_t*>(p) + (got + 4095) / 4096 * 4096,
                     (m.size + 4095) / 4096 * 4096 - (got + 4095) / 4096 * 4096);
            m.size = got;
        }
    }
    ::close(fd);
    if (!why.empty()) return Result<bool>::failure(why);
    return true;
}
} // namespace

Result<Bitmap> Thumbnailer::make(const fs::path& file, int side) {
    if (side < 1 || side > 1024) return Result<Bitmap>::failure("Bad thumbnail size");
    Mapped m;
    auto mapped = map(file, m);
    if (!mapped) return Result<Bitmap>::failure(mapped.error());
    codec::DecodeSize want;
    want.CoverShort = side;
    auto picture = codec::ImageDecoder::decode(m.data, m.size, want);
    if (!picture) return Result<Bitmap>::failure(picture.error());
    auto orientation = codec::ImageDecoder::orientation(m.data, m.size);
    // Turning after the crop moves only side x side pixels, and a square keeps its size under
    // quarter turns. Without a readable orientation, 1 leaves the picture as it is.
    return Orientation::apply(squareDown(*picture, side), orientation ? Orientation::normalized(*orientation) : 1);
}

} // namespace platform::camera
