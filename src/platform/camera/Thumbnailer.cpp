#include "platform/camera/Thumbnailer.h"

#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/camera/Orientation.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/codec/Png.h"

namespace platform::camera {

namespace fs = std::filesystem;

struct Thumbnailer::State {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::pair<int, fs::path>> Queue;
    bool Stop = false;
    bool Alive = true; // event thread only: false once the thumbnailer is gone
    Loop* Target = nullptr;
    std::function<void(int, Result<Bitmap>)>* Deliver = nullptr; // event thread only
};

Thumbnailer::Thumbnailer(int side, Loop* loop, int threads) : S(std::make_shared<State>()), Side(side) {
    S->Target = loop ? loop : &Loop::main();
    S->Deliver = &OnThumbnail;
    for (int i = 0; i < std::max(1, threads); ++i)
        Workers.emplace_back([state = S, side] {
            for (;;) {
                std::pair<int, fs::path> job;
                {
                    std::unique_lock<std::mutex> lock(state->Mutex);
                    state->Wake.wait(lock, [&] { return state->Stop || !state->Queue.empty(); });
                    if (state->Stop) return;
                    job = std::move(state->Queue.front());
                    state->Queue.pop_front();
                }
                auto result = std::make_shared<Result<Bitmap>>(make(job.second, side));
                int index = job.first;
                state->Target->post([state, index, result] {
                    if (state->Alive && state->Deliver && *state->Deliver) (*state->Deliver)(index, std::move(*result));
                });
            }
        });
}

Thumbnailer::~Thumbnailer() {
    S->Alive = false;
    S->Deliver = nullptr;
    {
        std::lock_guard<std::mutex> lock(S->Mutex);
        S->Stop = true;
        S->Queue.clear();
    }
    S->Wake.notify_all();
    for (auto& t : Workers) t.join();
}

void Thumbnailer::request(int index, fs::path file) {
    {
        std::lock_guard<std::mutex> lock(S->Mutex);
        S->Queue.emplace_back(index, std::move(file));
    }
    S->Wake.notify_one();
}

void Thumbnailer::cancel(int index) {
    std::lock_guard<std::mutex> lock(S->Mutex);
    auto& q = S->Queue;
    q.erase(std::remove_if(q.begin(), q.end(), [index](const auto& j) { return j.first == index; }), q.end());
}

Bitmap Thumbnailer::squareDown(const Bitmap& picture, int side) {
    Bitmap out(side, side, false, 0xFF000000);
    const int w = picture.width(), h = picture.height();
    const int sq = std::min(w, h);
    const int x0 = (w - sq) / 2, y0 = (h - sq) / 2;
    for (int oy = 0; oy < side; ++oy) {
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
struct ErrorJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void errorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
    cinfo->err->format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    // A file that ends early would be filled with grey: it counts as damaged.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) errorExit(cinfo);
}

int exifOrientation(const jpeg_decompress_struct& cinfo) {
    for (auto* m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6) continue;
        ExifData* d = exif_data_new_from_data(m->data, m->data_length);
        if (!d) continue;
        int o = 1;
        if (ExifEntry* e = exif_content_get_entry(d->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
            e && e->format == EXIF_FORMAT_SHORT && e->components >= 1)
            o = exif_get_short(e->data, exif_data_get_byte_order(d));
        exif_data_unref(d);
        return Orientation::normalized(o);
    }
    return 1;
}

// Everything the jump may skip lives here, reached through one unchanging pointer.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    std::FILE* file = nullptr;
    std::unique_ptr<Bitmap> scaled;
    int orientation = 1;
    std::string error;
};

bool decodeJpegScaled(JpegJob* j, int side) {
    ErrorJump err;
    j->cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = errorExit;
    err.mgr.emit_message = emitMessage;
    if (setjmp(err.jump)) {
        j->error = std::string("JPEG cannot be read: ") + err.message;
        jpeg_destroy_decompress(&j->cinfo);
        return false;
    }
    jpeg_create_decompress(&j->cinfo);
    j->cinfo.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg_stdio_src(&j->cinfo, j->file);
    jpeg_save_markers(&j->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&j->cinfo, TRUE);
    const unsigned w = j->cinfo.image_width, h = j->cinfo.image_height;
    // A picture the photo decoder would refuse gets no thumbnail either.
    if (!Bitmap::sizeAllowed(w, h)) {
        j->error = "JPEG too large: " + std::to_string(w) + " x " + std::to_string(h);
        jpeg_destroy_decompress(&j->cinfo);
        return false;
    }
    j->orientation = exifOrientation(j->cinfo);
    // The smallest eighth that still covers the thumbnail's side.
    const unsigned shortSide = std::min(w, h);
    unsigned num = 1;
    while (num < 8 && shortSide * num / 8 < unsigned(side)) ++num;
    j->cinfo.scale_num = num;
    j->cinfo.scale_denom = 8;
    j->cinfo.dct_method = JDCT_IFAST;
    j->cinfo.do_fancy_upsampling = FALSE;
    bool cmyk = j->cinfo.jpeg_color_space == JCS_CMYK || j->cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        j->error = "CMYK JPEG not shown as a thumbnail";
        jpeg_destroy_decompress(&j->cinfo);
        return false;
    }
    j->cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&j->cinfo);
    j->scaled = std::make_unique<Bitmap>(int(j->cinfo.output_width), int(j->cinfo.output_height), false);
    while (j->cinfo.output_scanline < j->cinfo.output_height) {
        JSAMPROW dest = reinterpret_cast<JSAMPROW>(j->scaled->row(int(j->cinfo.output_scanline)));
        jpeg_read_scanlines(&j->cinfo, &dest, 1);
    }
    jpeg_finish_decompress(&j->cinfo);
    jpeg_destroy_decompress(&j->cinfo);
    return true;
}
} // namespace

Result<Bitmap> Thumbnailer::make(const fs::path& file, int side) {
    if (side < 1 || side > 1024) return Result<Bitmap>::failure("Bad thumbnail size");
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return Result<Bitmap>::failure("Couldn't open " + file.string());
    unsigned char head[3] = {};
    size_t n = std::fread(head, 1, 3, f);
    std::rewind(f);
    if (n == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        auto job = std::make_unique<JpegJob>();
        job->file = f;
        bool ok = decodeJpegScaled(job.get(), side);
        std::fclose(f);
        if (!ok) return Result<Bitmap>::failure(job->error);
        return Orientation::apply(squareDown(*job->scaled, side), job->orientation);
    }
    std::fclose(f);
    std::error_code ec;
    if (fs::file_size(file, ec) > PhotoFolder::MAX_FILE_BYTES || ec)
        return Result<Bitmap>::failure("Couldn't read " + file.string());
    auto bytes = Files::readBytes(file);
    if (!bytes) return Result<Bitmap>::failure(bytes.error());
    auto png = codec::Png::decode(bytes->data(), bytes->size());
    if (!png) return Result<Bitmap>::failure(png.error());
    return squareDown(*png, side);
}

} // namespace platform::camera
