// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/codec/DecodeSize.h"

namespace platform::codec {

namespace {
// libjpeg reports errors by calling error_exit, which must not return: it jumps back to
// the setjmp of the call that started the work. Everything a jump may skip lives in this
// record, made before setjmp and only reached through an unchanging pointer.
struct ErrorJump {
    // Must stay the first member: libjpeg knows only the address of this manager, and errorExit
    // casts it back to the whole record.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void errorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
    // The text is written before the jump, since the code after setjmp builds its error from it.
    cinfo->err->format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Replaces libjpeg's own handler, which prints to stderr. Negative levels are warnings: the two
// named here become errors, while other warnings and trace messages are dropped and decoding goes
// on.
void emitMessage(j_common_ptr cinfo, int level) {
    // a file that ends early, or whose data stops at a marker before the picture is complete,
    // is decoded with grey filler by libjpeg: we call it damaged
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        errorExit(cinfo);
}

// Allocated by Jpeg::decode and not on the stack of decodeInto. A longjmp runs no destructors, so
// whatever owns memory during decoding has to be released by a frame that the jump does not cross.
struct Decoded {
    jpeg_decompress_struct cinfo;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<BoxScaler> scaler;
    std::vector<uint8_t> cmykRow;
    std::vector<uint32_t> row;
    std::string error;
};

// Only Decoded (through its pointer) is touched across the jump.
bool decodeInto(Decoded* d, const uint8_t* data, size_t size, DecodeSize want) {
    ErrorJump err;
    // The standard handlers are filled in first and two of them replaced after that; the other way
    // round the replacements would be overwritten.
    d->cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = errorExit;
    err.mgr.emit_message = emitMessage;
    // Zero on the direct call, 1 when errorExit jumps back. It stands before the first libjpeg
    // call that can fail, so that each of them has a place to jump to.
    if (setjmp(err.jump)) {
        const int code = d->cinfo.err->msg_code;
        // Reaching the memory limit shows up as one of these two codes, because libjpeg then looks
        // for temporary storage. Such a file is too large, not damaged.
        d->error = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE
                       ? std::string("JPEG too large to decode: ") + err.message
                       : std::string("JPEG cannot be read: ") + err.message;
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    jpeg_create_decompress(&d->cinfo);
    // The memory manager exists only after the create call, and the limit must be set before
    // anything large is allocated.
    d->cinfo.mem->max_memory_to_use = long(Jpeg::MAX_WORKING_BYTES);
    jpeg_mem_src(&d->cinfo, data, (unsigned long)size);
    jpeg_read_header(&d->cinfo, TRUE);
    const unsigned W = d->cinfo.image_width, H = d->cinfo.image_height;
    auto [outW, outH] = want.of(W, H);
    // Tests the size that will come out, not the size in the file: a huge photo may still be
    // decoded to a small picture.
    if (outW < 1 || !Bitmap::sizeAllowed(outW, outH)) {
        d->error = "JPEG too large: " + std::to_string(W) + " x " + std::to_string(H);
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    if (unsigned(outW) < W) {
        // The smallest eighth that still covers the wanted size; the rest by averaging.
        unsigned num = 1;
        while (num < 8 && uint64_t(W) * num < uint64_t(outW) * 8) ++num;
        // For a width of 4000 and 1200 wanted, 1/8 and 2/8 give 500 and 1000, which is too narrow;
        // 3/8 gives 1500, and averaging brings that down to 1200.
        d->cinfo.scale_num = num;
        d->cinfo.scale_denom = 8;
        if (want.CoverShort > 0 && want.FitLong <= 0) {
            // thumbnails: the quick transform is good enough
            d->cinfo.dct_method = JDCT_IFAST;
            d->cinfo.do_fancy_upsampling = FALSE;
        }
    }
    bool cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK but neither into RGB, so those files get their colours in the
    // loop below. The others are written as B, G, R, A bytes, which a little-endian machine reads
    // as 0xAARRGGBB.
    d->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // Computes output_width and output_height from the scale set above. It therefore has to follow
    // the scale and come before the sizes are read.
    jpeg_calc_output_dimensions(&d->cinfo);
    const int decW = int(d->cinfo.output_width), decH = int(d->cinfo.output_height);
    // Averaged to exactly the size wanted from the eighth above it, a row at a time: a
    // thumbnail of a 4000 x 3000 photo never holds its 500 x 375 eighth.
    if (decW <= outW && decH <= outH) {
        // The decoder already delivers no more than was wanted, so its size is taken as it is; the
        // picture is never enlarged.
        outW = decW;
        outH = decH;
    }
    // Tested again because the lines above may have replaced the size, and the bitmap is allocated
    // from it.
    if (!Bitmap::sizeAllowed(outW, outH)) {
        d->error = "JPEG too large: " + std::to_string(W) + " x " + std::to_string(H);
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    jpeg_start_decompress(&d->cinfo);
    const bool scaled = outW != decW || outH != decH;
    if (scaled) {
        // With scaling, a single decoded row is held and passed on; without it, rows go straight
        // into the final bitmap.
        d->scaler = std::make_unique<BoxScaler>(decW, decH, outW, outH, false);
        d->row.resize(size_t(decW));
    } else {
        d->bitmap = std::make_unique<Bitmap>(decW, decH, false);
    }
    if (cmyk) d->cmykRow.resize(size_t(decW) * 4);
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        // Read before the next call, which moves output_scanline on by the row it delivers.
        int y = int(d->cinfo.output_scanline);
        uint32_t* row = scaled ? d->row.data() : d->bitmap->row(y);
        JSAMPROW dest = cmyk ? d->cmykRow.data() : reinterpret_cast<JSAMPROW>(row);
        jpeg_read_scanlines(&d->cinfo, &dest, 1);
        if (cmyk) {
            // Adobe's files store the inks inverted
            const uint8_t* p = d->cmykRow.data();
            for (int x = 0; x < decW; ++x, p += 4) {
                uint32_t k = p[3];
                // Inverted inks work as brightness: 255 means no ink. A value of 200 with k = 128
                // gives 200 * 128 / 255 = 100.
                uint32_t r = p[0] * k / 255, g = p[1] * k / 255, b = p[2] * k / 255;
                row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        } else {
            // JPEG has no transparency, so every pixel is made opaque.
            for (int x = 0; x < decW; ++x) row[x] |= 0xFF000000u;
        }
        if (scaled) d->scaler->addRow(row);
    }
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    // Whichever path was taken, the result now lies in bitmap, where Jpeg::decode expects it after
    // a true return.
    if (scaled) d->bitmap = std::make_unique<Bitmap>(d->scaler->take());
    return true;
}

// Lives outside the frame that calls setjmp, for the same reason as Decoded. The output buffer is
// allocated by libjpeg and not released by jpeg_destroy_compress; Jpeg::encode copies its contents
// and frees it.
struct Encoded {
    jpeg_compress_struct cinfo;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
    std::string error;
};

bool encodeInto(Encoded* e, const Bitmap& b, int quality) {
    ErrorJump err;
    e->cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = errorExit;
    if (setjmp(err.jump)) {
        e->error = std::string("JPEG cannot be written: ") + err.message;
        jpeg_destroy_compress(&e->cinfo);
        return false;
    }
    jpeg_create_compress(&e->cinfo);
    jpeg_mem_dest(&e->cinfo, &e->buffer, &e->size);
    e->cinfo.image_width = JDIMENSION(b.width());
    e->cinfo.image_height = JDIMENSION(b.height());
    e->cinfo.input_components = 3;
    e->cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that has to be set before. The quality
    // comes after, or the defaults would replace it.
    jpeg_set_defaults(&e->cinfo);
    // Values outside the scale are brought to its ends: 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(&e->cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&e->cinfo, TRUE);
    e->row.resize(size_t(b.width()) * 3);
    while (e->cinfo.next_scanline < e->cinfo.image_height) {
        // next_scanline is advanced by each write, so it serves as both the row index and the
        // loop's counter.
        const uint32_t* src = b.row(int(e->cinfo.next_scanline));
        for (int x = 0; x < b.width(); ++x) {
            // premultiplied colour is the colour over black
            e->row[size_t(x) * 3] = uint8_t(src[x] >> 16);
            e->row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
            e->row[size_t(x) * 3 + 2] = uint8_t(src[x]);
        }
        JSAMPROW r = e->row.data();
        jpeg_write_scanlines(&e->cinfo, &r, 1);
    }
    jpeg_finish_compress(&e->cinfo);
    jpeg_destroy_compress(&e->cinfo);
    return true;
}
} // namespace

// Reads the header without decoding pixels, and works out how much memory a later decoding must
// hold at once. ImageDecoder::check compares that number with the limit.
Result<Jpeg::Header> Jpeg::header(const uint8_t* data, size_t size) {
    using R = Result<Header>;
    if (!looksLike(data, size)) return R::failure("Not a JPEG file");
    struct Probe {
        jpeg_decompress_struct cinfo;
        Header header;
        std::string error;
    };
    auto p = std::make_unique<Probe>();
    // The code after a jump uses this pointer, which does not change after setjmp and so keeps its
    // value.
    Probe* q = p.get();
    ErrorJump err;
    q->cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = errorExit;
    if (setjmp(err.jump)) {
        q->error = std::string("JPEG cannot be read: ") + err.message;
        jpeg_destroy_decompress(&q->cinfo);
        return R::failure(q->error);
    }
    jpeg_create_decompress(&q->cinfo);
    jpeg_mem_src(&q->cinfo, data, (unsigned long)size);
    jpeg_read_header(&q->cinfo, TRUE);
    q->header.Width = int(q->cinfo.image_width);
    q->header.Height = int(q->cinfo.image_height);
    // A block has 64 coefficients, hence 128 bytes. A progressive 4000 x 3000 photo with three
    // full-size components needs 500 * 375 * 128 * 3 = 72,000,000 bytes. Other files are read a
    // few rows at a time, and nothing is added for them.
    if (q->cinfo.progressive_mode || q->cinfo.buffered_image) {
        // every coefficient of the picture is held until the last scan: 2 bytes each
        for (int c = 0; c < q->cinfo.num_components; ++c)
            q->header.WorkingBytes +=
                size_t(q->cinfo.comp_info[c].width_in_blocks) * q->cinfo.comp_info[c].height_in_blocks * 128;
    }
    jpeg_destroy_decompress(&q->cinfo);
    return q->header;
}

bool Jpeg::looksLike(const uint8_t* data, size_t size) {
    // The start-of-image marker FF D8, and the FF that begins the next marker.
    return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

Result<Bitmap> Jpeg::decode(const uint8_t* data, size_t size, int smallestSide) {
    DecodeSize want;
    want.CoverShort = smallestSide;
    return decode(data, size, want);
}

Result<Bitmap> Jpeg::decode(const uint8_t* data, size_t size, DecodeSize want) {
    if (!looksLike(data, size)) return Result<Bitmap>::failure("Not a JPEG file");
    auto d = std::make_unique<Decoded>();
    if (!decodeInto(d.get(), data, size, want)) return Result<Bitmap>::failure(d->error);
    // The pixels are moved out of the record, which is then freed with its row buffers and scaler.
    return std::move(*d->bitmap);
}

Result<std::vector<uint8_t>> Jpeg::encode(const Bitmap& bitmap, int quality) {
    auto e = std::make_unique<Encoded>();
    bool ok = encodeInto(e.get(), bitmap, quality);
    std::vector<uint8_t> out;
    // Copied only after a complete run, because size and buffer are final once
    // jpeg_finish_compress has returned.
    if (ok && e->buffer) out.assign(e->buffer, e->buffer + e->size);
    std::free(e->buffer);
    if (!ok) return Result<std::vector<uint8_t>>::failure(e->error);
    return out;
}

} // namespace platform::codec
