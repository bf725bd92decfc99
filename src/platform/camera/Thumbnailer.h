// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small square pictures of photo files for the picker, made on worker threads and handed
// back on the event thread. JPEG files are scaled down while they are decoded (libjpeg's
// DCT scaling: a 4000 x 3000 photo is decoded at 500 x 375 or less), then the centre square
// is averaged down to the thumbnail's side and turned upright by its EXIF orientation. Only
// thumbnails are ever kept.
//
//   Thumbnailer thumbs(128);
//   thumbs.OnThumbnail = [](int index, Result<Bitmap> t) { ... };  // event thread
//   thumbs.request(3, path);   // in the order asked; cancel(3) drops it if not started
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Result.h"
#include "platform/Workers.h"
#include "platform/vector/Bitmap.h"

namespace platform {
class Loop;
}

namespace platform::camera {

class Thumbnailer {
public:
    // side: the thumbnail's width and height in pixels.
    explicit Thumbnailer(int side, Loop* loop = nullptr, int threads = 2);
    // Waits for the decodes under way; results not delivered yet are dropped.
    ~Thumbnailer();
    Thumbnailer(const Thumbnailer&) = delete;
    Thumbnailer& operator=(const Thumbnailer&) = delete;

    std::function<void(int index, Result<Bitmap> thumbnail)> OnThumbnail;

    void request(int index, std::filesystem::path file);
    void cancel(int index);
    int side() const { return Side; }

    // The same work, here and now: a side x side opaque thumbnail of the file's centre square.
    static Result<Bitmap> make(const std::filesystem::path& file, int side);
    // A width x height picture averaged down (box filter) to side x side from its centre square.
    static Bitmap squareDown(const Bitmap& picture, int side);

private:
    Loop* Target;
    int Side;
    // Event thread only: false once the thumbnailer is gone.
    std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
    platform::Workers Pool; // last: it is stopped first
};

} // namespace platform::camera
