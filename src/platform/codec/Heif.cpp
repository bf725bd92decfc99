// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/Heif.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <libheif/heif.h>

namespace platform::codec {

namespace {
// Decodes HEIF pictures through libheif, and reads their size, EXIF block and transformation
// boxes. Decoding, size and EXIF each make a context on the stack and open the primary image into
// it; an error text from that step ends the call. Decoding then picks the embedded thumbnail or
// the primary image, has libheif produce interleaved 8-bit RGB or RGBA, and feeds premultiplied
// rows to a box scaler. The search for transformations does not use libheif: it walks the file's
// nested boxes itself.
struct Context {
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    ~Context() {
        // The handle came from the context, so it goes first. Both may be null when opening
        // stopped early.
        if (handle) heif_image_handle_release(handle);
        if (ctx) heif_context_free(ctx);
    }
};

void initOnce() {
    // A function-local static is initialised once even when several threads arrive together, so
    // libheif is initialised a single time per process.
    static const bool done = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)done;
}

// Opens the file and its primary image; an empty text on success.
std::string open(Context& c, const uint8_t* data, size_t size) {
    initOnce();
    if (!Heif::looksLike(data, size)) return "Not a HEIF file";
    if (!c.ctx) return "HEIF: out of memory";
    // The limit has to be in place before the file is read, since reading is where libheif applies
    // it to the sizes the file states.
    heif_context_set_maximum_image_size_limit(c.ctx, Heif::MAX_SIDE);
    // libheif keeps pointing into the caller's bytes, so they must stay alive and unchanged as
    // long as this context.
    heif_error e = heif_context_read_from_memory_without_copy(c.ctx, data, size, nullptr);
    if (e.code != heif_error_Ok) return std::string("HEIF cannot be read: ") + (e.message ? e.message : "");
    e = heif_context_get_primary_image_handle(c.ctx, &c.handle);
    if (e.code != heif_error_Ok) return std::string("HEIF has no picture: ") + (e.message ? e.message : "");
    return {};
}

// Big-endian whatever the host's order: the bytes 00 00 00 18 give 24.
uint32_t readBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The boxes of [p, end), each given its type and body; false stops. Depth-limited by callers.
template <class F> void boxes(const uint8_t* p, const uint8_t* end, F&& each) {
    while (end - p >= 8) {
        // A box starts with a 32-bit length that includes the header, followed by a four-letter
        // type.
        uint64_t length = readBE32(p);
        const uint8_t* type = p + 4;
        size_t header = 8;
        if (length == 1) {
            // Length 1 means that the real length follows the type as 64 bits, making the header
            // 16 bytes long.
            if (end - p < 16) return;
            length = uint64_t(readBE32(p + 8)) << 32 | readBE32(p + 12);
            header = 16;
        } else if (length == 0) {
            // Length 0 means that the box runs to the end of its surroundings.
            length = uint64_t(end - p);
        }
        // A length shorter than the header could keep the loop from advancing, and one past the
        // end would lead outside the buffer. Either ends the walk without an error, keeping what
        // was found before.
        if (length < header || length > uint64_t(end - p)) return;
        if (!each(type, p + header, p + length)) return;
        p += length;
    }
}

bool is(const uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// Turns libheif's interleaved pixels into premultiplied 0xAARRGGBB rows and scales them as they
// come, so that no second full-size copy is built.
Result<Bitmap> fromImage(heif_image* image, int width, int height, bool alpha, bool premultiplied, DecodeSize want) {
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!plane || width < 1 || height < 1) return Result<Bitmap>::failure("HEIF: the decoder gave no pixels");
    auto [outW, outH] = want.of(width, height);
    if (!Bitmap::sizeAllowed(outW, outH)) return Result<Bitmap>::failure("HEIF too large");
    BoxScaler scaler(width, height, outW, outH, alpha);
    std::vector<uint32_t> row{};
    row.resize(size_t(width));
    const int step = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, which may be wider than the pixels in them.
        const uint8_t* s = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x, s += step) {
            uint32_t a = alpha ? s[3] : 255, r = s[0], g = s[1], b = s[2];
            if (alpha && !premultiplied && a != 255) {
                // Straight colour is multiplied by alpha, with 127 added for rounding: 200 at
                // alpha 128 gives (25600 + 127) / 255 = 100.
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            } else if (alpha) {
                // In premultiplied pixels no colour may exceed its alpha. Data that claims to be
                // premultiplied is held to that; at alpha 255 this changes nothing.
                r = std::min(r, a);
                g = std::min(g, a);
                b = std::min(b, a);
            }
            row[size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
        scaler.addRow(row.data());
    }
    return scaler.take();
}

Result<Bitmap> decodeHandle(heif_image_handle* handle, DecodeSize want) {
    const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
    // The stated size is tested before libheif allocates the picture. 8192 x 6144 just passes;
    // 10000 x 6000 has sides within bounds but too many pixels.
    if (w < 1 || h < 1 || w > Heif::MAX_SIDE || h > Heif::MAX_SIDE || int64_t(w) * h > Heif::MAX_PIXELS)
        return Result<Bitmap>::failure("HEIF too large: " + std::to_string(w) + " x " + std::to_string(h));
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(heif_decoding_options_alloc(),
                                                                                     heif_decoding_options_free);
    // This field exists from version 2 of the options on. Pictures with more than 8 bits per
    // channel must be reduced, as the row loop reads one byte per channel.
    if (options && options->version >= 2) options->convert_hdr_to_8bit = 1;
    heif_image* image = nullptr;
    heif_error e = heif_decode_image(handle, &image, heif_colorspace_RGB,
                                     alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (e.code != heif_error_Ok || !image)
        return Result<Bitmap>::failure(std::string("HEIF cannot be decoded: ") + (e.message ? e.message : ""));
    // From here on the decoded image is released on every return, including the failures inside
    // the conversion.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> held(image, heif_image_release);
    // the decoded image may differ from the header's size after its transformations
    const int iw = heif_image_get_width(image, heif_channel_interleaved),
              ih = heif_image_get_height(image, heif_channel_interleaved);
    return fromImage(image, iw, ih, alpha, heif_image_handle_is_premultiplied_alpha(handle) != 0, want);
}
} // namespace

bool Heif::looksLike(const uint8_t* data, size_t size) {
    // A HEIF file opens with an "ftyp" box, whose type stands after the four length bytes. The
    // size test comes first so that these bytes can be read.
    if (!data || size < 12 || !is(data + 4, "ftyp")) return false;
    // The length is capped at 1 MiB so that it fits an int; the file type is decided by the first
    // bytes anyway.
    return heif_check_filetype(data, int(std::min<size_t>(size, 1 << 20))) != heif_filetype_no;
}

Result<std::pair<int, int>> Heif::size(const uint8_t* data, size_t size) {
    Context c;
    std::string why = open(c, data, size);
    if (!why.empty()) return Result<std::pair<int, int>>::failure(why);
    return std::pair<int, int>{heif_image_handle_get_width(c.handle), heif_image_handle_get_height(c.handle)};
}

Result<Bitmap> Heif::decode(const uint8_t* data, size_t size, DecodeSize want) {
    Context c;
    std::string why = open(c, data, size);
    if (!why.empty()) return Result<Bitmap>::failure(why);
    // Only a request for a shortest side may use the embedded thumbnail. A full-size request or
    // one with a longest side goes to the primary image.
    if (want.CoverShort > 0 && want.FitLong <= 0) {
        // A phone's HEIC carries a small picture of itself: a thumbnail needs no more.
        heif_item_id id = 0;
        // One slot is offered, so at most the first thumbnail is considered.
        if (heif_image_handle_get_list_of_thumbnail_IDs(c.handle, &id, 1) == 1) {
            heif_image_handle* thumb = nullptr;
            if (heif_image_handle_get_thumbnail(c.handle, id, &thumb).code == heif_error_Ok && thumb) {
                std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> held(thumb,
                                                                                            heif_image_handle_release);
                // The thumbnail must not need enlarging: one of 320 x 240 serves a wanted short
                // side of 200, but not 256.
                if (std::min(heif_image_handle_get_width(thumb), heif_image_handle_get_height(thumb)) >=
                    want.CoverShort) {
                    // A thumbnail that fails to decode is no error; the primary image is decoded
                    // instead.
                    if (auto small = decodeHandle(thumb, want)) return small;
                }
            }
        }
    }
    return decodeHandle(c.handle, want);
}

Result<std::vector<uint8_t>> Heif::exif(const uint8_t* data, size_t size) {
    using R = Result<std::vector<uint8_t>>;
    Context c;
    std::string why = open(c, data, size);
    if (!why.empty()) return R::failure(why);
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(c.handle, "Exif", &id, 1) != 1)
        return R::failure("The HEIF file carries no EXIF data");
    const size_t n = heif_image_handle_get_metadata_size(c.handle, id);
    // At least four bytes are needed for the offset read below, and the upper bound keeps a false
    // size from causing a huge allocation.
    if (n < 4 || n > 16u * 1024 * 1024) return R::failure("The HEIF file's EXIF data is damaged");
    std::vector<uint8_t> block(n);
    if (heif_image_handle_get_metadata(c.handle, id, block.data()).code != heif_error_Ok)
        return R::failure("The HEIF file's EXIF data cannot be read");
    // The block starts with the offset of the TIFF header past these four bytes.
    const uint32_t offset = readBE32(block.data());
    // The size test above keeps n - 4 from wrapping. An offset of 6 in a block of 100 bytes
    // passes, and the TIFF data then starts at byte 10.
    if (offset > n - 4) return R::failure("The HEIF file's EXIF data is damaged");
    // The signature is put in front again because Exif::readPrimaryTags recognises a bare block by
    // it.
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), block.begin() + 4 + offset, block.end());
    return out;
}

bool Heif::hasTransformations(const uint8_t* data, size_t size) {
    if (!data) return false;
    bool found = false;
    // meta (a full box: 4 bytes of version and flags) > iprp > ipco > irot | imir
    boxes(data, data + size, [&](const uint8_t* type, const uint8_t* body, const uint8_t* end) {
        // Returning true moves on to the next box at the same level, so boxes of other types are
        // skipped whole.
        if (!is(type, "meta") || end - body < 4) return true;
        boxes(body + 4, end, [&](const uint8_t* t, const uint8_t* b, const uint8_t* e) {
            if (!is(t, "iprp")) return true;
            boxes(b, e, [&](const uint8_t* t2, const uint8_t* b2, const uint8_t* e2) {
                if (!is(t2, "ipco")) return true;
                boxes(b2, e2, [&](const uint8_t* t3, const uint8_t*, const uint8_t*) {
                    found |= is(t3, "irot") || is(t3, "imir");
                    // A match stops this walk, and the enclosing callbacks return !found to stop
                    // theirs as well.
                    return !found;
                });
                return !found;
            });
            return !found;
        });
        // The search ends with the first usable meta box, whether or not it held a transformation.
        return false;
    });
    return found;
}

} // namespace platform::codec
