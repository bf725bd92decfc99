// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/JpegXr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/codec/DecoderProcess.h"

#include <JXRGlue.h>

namespace platform::codec {

namespace {
// A growable memory stream: jxrlib's own memory stream has a fixed size and the encoder
// writes its index only when it is released.
struct Growable {
    // Borrowed: the vector belongs to the caller of growableStream, which must keep it alive until
    // the stream is closed. Closing leaves the bytes in place, and that is how encode gets its
    // result.
    std::vector<uint8_t>* bytes;
    // May lie past the end after growSetPos. A read from there fails, while a write first fills
    // the gap with zero bytes, since resize gives new elements the value 0.
    size_t pos = 0;
};

// Holds only for streams made by growableStream, whose pvObj is a Growable. jxrlib's own streams
// keep something else there.
Growable* state(WMPStream* s) {
    return static_cast<Growable*>(s->state.pvObj);
}

// Each half is freed the way it was made: the Growable with delete, the WMPStream with free
// because it came from calloc. The caller's pointer is set to null, so closing a second time does
// nothing.
ERR growClose(WMPStream** pme) {
    if (pme && *pme) {
        delete state(*pme);
        std::free(*pme);
        *pme = nullptr;
    }
    return WMP_errSuccess;
}
Bool growEOS(WMPStream* me) {
    return state(me)->pos >= state(me)->bytes->size();
}
// All or nothing: a read that asks for more than is left fails and leaves pos where it was. With
// 10 bytes and pos 8, asking for 3 fails because only 2 remain. pos is compared with the size
// first, so the subtraction cannot wrap.
ERR growRead(WMPStream* me, void* pv, size_t cb) {
    Growable* g = state(me);
    if (g->pos > g->bytes->size() || cb > g->bytes->size() - g->pos) return WMP_errFileIO;
    std::memcpy(pv, g->bytes->data() + g->pos, cb);
    g->pos += cb;
    return WMP_errSuccess;
}
// Grows the vector only when the write ends past its end; a write after seeking back replaces
// bytes and keeps the size. With 100 bytes and pos 96, writing 8 gives 104 bytes.
ERR growWrite(WMPStream* me, const void* pv, size_t cb) {
    Growable* g = state(me);
    if (g->pos + cb > g->bytes->size()) g->bytes->resize(g->pos + cb);
    std::memcpy(g->bytes->data() + g->pos, pv, cb);
    g->pos += cb;
    return WMP_errSuccess;
}
// Any offset is accepted, even past the end; growRead and growWrite deal with it when they use it.
ERR growSetPos(WMPStream* me, size_t off) {
    state(me)->pos = off;
    return WMP_errSuccess;
}
ERR growGetPos(WMPStream* me, size_t* off) {
    *off = state(me)->pos;
    return WMP_errSuccess;
}

// The caller owns the stream and closes it with growClose, or hands it to an encoder that closes
// it. calloc leaves any field not set here zero, and null is returned when there is no memory for
// it.
WMPStream* growableStream(std::vector<uint8_t>* bytes) {
    auto* s = static_cast<WMPStream*>(std::calloc(1, sizeof(WMPStream)));
    if (!s) return nullptr;
    s->state.pvObj = new Growable{bytes};
    s->Close = growClose;
    s->EOS = growEOS;
    s->Read = growRead;
    s->Write = growWrite;
    s->SetPos = growSetPos;
    s->GetPos = growGetPos;
    return s;
}

std::string errorText(const char* what, ERR err) {
    return std::string(what) + " (jxrlib error " + std::to_string(err) + ")";
}

bool same(const PKPixelFormatGUID& a, const PKPixelFormatGUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Source layouts we unpack ourselves.
enum class Layout { None, BGR24, RGB24, BGRX32, RGBX32, BGRA32, RGBA32, PBGRA32, PRGBA32, Gray8 };

// A format not listed here gives None, which makes decodeJpegXrInto refuse the file. A new format
// needs a line here, a case in unpackRow, and a look at bytesPerPixel and hasAlpha.
Layout layoutOf(const PKPixelFormatGUID& f) {
    if (same(f, GUID_PKPixelFormat24bppBGR)) return Layout::BGR24;
    if (same(f, GUID_PKPixelFormat24bppRGB)) return Layout::RGB24;
    if (same(f, GUID_PKPixelFormat32bppBGR)) return Layout::BGRX32;
    if (same(f, GUID_PKPixelFormat32bppRGB)) return Layout::RGBX32;
    if (same(f, GUID_PKPixelFormat32bppBGRA)) return Layout::BGRA32;
    if (same(f, GUID_PKPixelFormat32bppRGBA)) return Layout::RGBA32;
    if (same(f, GUID_PKPixelFormat32bppPBGRA)) return Layout::PBGRA32;
    if (same(f, GUID_PKPixelFormat32bppPRGBA)) return Layout::PRGBA32;
    if (same(f, GUID_PKPixelFormat8bppGray)) return Layout::Gray8;
    return Layout::None;
}

// The default stands for the layouts of four bytes, with or without alpha. None would land there
// too, but decodeJpegXrInto returns before asking.
int bytesPerPixel(Layout l) {
    switch (l) {
    case Layout::BGR24:
    case Layout::RGB24:
        return 3;
    case Layout::Gray8:
        return 1;
    default:
        return 4;
    }
}

// Decides both whether jxrlib decodes the alpha plane and whether the bitmap is made transparent.
// The X layouts carry a fourth byte but count as opaque.
bool hasAlpha(Layout l) {
    return l == Layout::BGRA32 || l == Layout::RGBA32 || l == Layout::PBGRA32 || l == Layout::PRGBA32;
}

// One row of the source as premultiplied 0xAARRGGBB words.
void unpackRow(Layout l, const uint8_t* p, uint32_t* dst, int w) {
    // For the layouts without alpha: the top byte is forced to 255, so the unused fourth byte of
    // BGRX32 and RGBX32 never reaches the bitmap.
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; };
    // straight alpha: most pixels of a masked photo are opaque or clear
    auto straight = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        // Neither end needs a multiplication: at alpha 255 the colour stays as it is, and at alpha
        // 0 the whole word becomes 0, whatever colour the file kept there.
        if (a == 255) return (a << 24) | (r << 16) | (g << 8) | b;
        if (a == 0) return 0u;
        return premultiply((a << 24) | (r << 16) | (g << 8) | b);
    };
    // In a premultiplied word no colour may exceed its alpha, and the file's values need not keep
    // to that. Alpha 100 with red 120 becomes red 100.
    auto clamped = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return (a << 24) | (std::min<uint32_t>(r, a) << 16) | (std::min<uint32_t>(g, a) << 8) |
               std::min<uint32_t>(b, a);
    };
    switch (l) {
    case Layout::BGR24:
        for (int x = 0; x < w; ++x, p += 3) dst[x] = rgb(p[2], p[1], p[0]);
        break;
    case Layout::RGB24:
        for (int x = 0; x < w; ++x, p += 3) dst[x] = rgb(p[0], p[1], p[2]);
        break;
    case Layout::BGRX32:
        for (int x = 0; x < w; ++x, p += 4) dst[x] = rgb(p[2], p[1], p[0]);
        break;
    case Layout::RGBX32:
        for (int x = 0; x < w; ++x, p += 4) dst[x] = rgb(p[0], p[1], p[2]);
        break;
    case Layout::BGRA32:
        for (int x = 0; x < w; ++x, p += 4) dst[x] = straight(p[3], p[2], p[1], p[0]);
        break;
    case Layout::RGBA32:
        for (int x = 0; x < w; ++x, p += 4) dst[x] = straight(p[3], p[0], p[1], p[2]);
        break;
    case Layout::PBGRA32:
        for (int x = 0; x < w; ++x, p += 4) dst[x] = clamped(p[3], p[2], p[1], p[0]);
        break;
    case Layout::PRGBA32:
        for (int x = 0; x < w; ++x, p += 4) dst[x] = clamped(p[3], p[0], p[1], p[2]);
        break;
    case Layout::Gray8:
        // The multiplication copies the grey into all three colour bytes: 0x80 * 0x010101 is
        // 0x808080.
        for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | (uint32_t(p[x]) * 0x010101u);
        break;
    case Layout::None:
        break;
    }
}
} // namespace

bool JpegXr::looksLike(const uint8_t* data, size_t size) {
    return data && size >= 4 && data[0] == 'I' && data[1] == 'I' && data[2] == 0xBC;
}

namespace {
// The container's directory names where the image (and its alpha plane) lie; a file cut
// short is recognised here, before any decoding.
bool containerComplete(const uint8_t* d, size_t size);
} // namespace

// Returns an empty string on success and the error text otherwise. rows is called once, after
// jxrlib has decoded everything, and must give room for w * h words without gaps between the rows;
// on an earlier failure it is not called at all.
std::string detail::decodeJpegXrInto(const uint8_t* data, size_t size, const PixelRows& rows) {
    // jxrlib's memory stream over a private copy (it takes a non-const buffer); data is not
    // read again after this, so rows may move it
    std::vector<uint8_t> copy(data, data + size);
    WMPStream* stream = nullptr;
    ERR err = CreateWS_Memory(&stream, copy.data(), copy.size());
    if (Failed(err)) return errorText("JPEG XR stream cannot be made", err);
    PKImageDecode* dec = nullptr;
    err = PKImageDecode_Create_WMP(&dec);
    if (Failed(err)) {
        CloseWS_Memory(&stream);
        return errorText("JPEG XR decoder cannot be made", err);
    }
    // Once the decoder exists, each return goes through here, so that decoder and stream are both
    // let go. The decoder goes first because it still refers to the stream.
    auto finish = [&](std::string r) {
        dec->Release(&dec); // the stream stays ours
        CloseWS_Memory(&stream);
        return r;
    };
    err = dec->Initialize(dec, stream);
    if (Failed(err)) return finish(errorText("JPEG XR cannot be read", err));
    PKPixelFormatGUID format{};
    I32 w = 0, h = 0;
    dec->GetPixelFormat(dec, &format);
    dec->GetSize(dec, &w, &h);
    // Checked before the buffer below, whose size follows from w and h, is allocated.
    if (!Bitmap::sizeAllowed(w, h))
        return finish("JPEG XR too large or empty: " + std::to_string(w) + " x " + std::to_string(h));
    Layout layout = layoutOf(format);
    if (layout == Layout::None) return finish("JPEG XR pixel format not supported");
    // alpha is decoded only when asked for
    dec->WMP.wmiSCP.uAlphaMode = hasAlpha(layout) ? 2 : 0;
    int bpp = bytesPerPixel(layout);
    // whole macroblocks: the decoder works in 16 × 16 blocks
    size_t stride = ((size_t(w) + 15) / 16 * 16) * size_t(bpp);
    // An image of 100 x 50 in BGR24 gets rows of 112 * 3 = 336 bytes and 64 of them, 21504 bytes
    // in all.
    size_t padded = (size_t(h) + 15) / 16 * 16;
    auto px = std::make_unique_for_overwrite<uint8_t[]>(stride * padded);
    // The rectangle is the true size of the image; only the buffer is rounded up to whole blocks.
    PKRect rect{0, 0, w, h};
    err = dec->Copy(dec, &rect, px.get(), U32(stride));
    if (Failed(err)) return finish(errorText("JPEG XR cannot be decoded", err));
    uint32_t* out = rows(w, h, hasAlpha(layout));
    if (!out) return finish("JPEG XR: no room for the pixels");
    // The two sides step differently: the source by the padded stride in bytes, the destination by
    // exactly w words.
    for (int y = 0; y < h; ++y) unpackRow(layout, px.get() + size_t(y) * stride, out + size_t(y) * size_t(w), w);
    return finish({});
}

namespace {
// The container's directory names where the image (and its alpha plane) lie; a file cut
// short is recognised here, before any decoding.
bool containerComplete(const uint8_t* d, size_t size) {
    // Little-endian reads without a bounds check: each offset must have been checked against size
    // before it is used.
    auto u16 = [&](size_t at) { return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (size < 8) return false;
    size_t ifd = u32(4);
    // Compared before subtracting, so that an offset past the end cannot wrap into a large
    // remainder.
    if (ifd > size || size - ifd < 2) return false;
    size_t count = u16(ifd);
    // Each directory entry takes 12 bytes after the 2-byte count. With 200 bytes and the directory
    // at 8, 190 bytes are left, so 15 entries fit and a count of 16 is refused.
    if ((size - ifd - 2) / 12 < count) return false;
    // Kept in 64 bits: offset and length are 32-bit values in the file, and their sum could
    // otherwise wrap to a small number that seems to fit.
    uint64_t imageOffset = 0, imageBytes = 0, alphaOffset = 0, alphaBytes = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + i * 12;
        uint32_t tag = u16(e), type = u16(e + 2);
        // An entry holds tag, type, count and value at bytes 0, 2, 4 and 8. Type 3 is a 16-bit
        // value, so only the first two bytes of the field count.
        uint64_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 0xBCC0)
            imageOffset = value;
        else if (tag == 0xBCC1)
            imageBytes = value;
        else if (tag == 0xBCC2)
            alphaOffset = value;
        else if (tag == 0xBCC3)
            alphaBytes = value;
    }
    // A length of 0 also stands for a directory that never named the image.
    if (imageBytes == 0 || imageOffset + imageBytes > size) return false;
    if (alphaOffset == 0) return true;
    // jxrlib writes the end of the file where the alpha plane's length belongs
    return alphaOffset < size && (alphaOffset + alphaBytes <= size || alphaBytes == size);
}
} // namespace

namespace {
// What makes the bytes no JPEG XR file worth decoding; none when they may be one.
const char* refusal(const uint8_t* data, size_t size) {
    // looksLike goes first because it also turns away a null pointer, which containerComplete
    // would read through.
    if (!JpegXr::looksLike(data, size)) return "Not a JPEG XR file";
    if (!containerComplete(data, size)) return "JPEG XR file is incomplete";
    return nullptr;
}
} // namespace

Result<Bitmap> JpegXr::decode(const uint8_t* data, size_t size) {
    // Bytes that cannot be an image are turned down here, before DecoderProcess is called on.
    if (const char* why = refusal(data, size)) return Result<Bitmap>::failure(why);
    return DecoderProcess::decode(data, size);
}

Result<Bitmap> JpegXr::decodeInProcess(const uint8_t* data, size_t size) {
    if (const char* why = refusal(data, size)) return Result<Bitmap>::failure(why);
    std::optional<Bitmap> out;
    std::string error = detail::decodeJpegXrInto(data, size, [&](int w, int h, bool transparent) {
        // The bitmap is made only once the pixels are decoded, and its first row is given as the
        // start of the whole picture.
        out.emplace(w, h, transparent);
        return out->row(0);
    });
    if (!error.empty()) return Result<Bitmap>::failure(error);
    // Always set here: an empty error means that decodeJpegXrInto got past its call of the
    // function above.
    return std::move(*out);
}

Result<std::vector<uint8_t>> JpegXr::encode(const Bitmap& bitmap) {
    return encode(bitmap, Settings{});
}

// The bitmap is packed into B, G, R(, A) rows, the encoder writes them through a growable stream
// into out, and out is complete only after the encoder has been released.
Result<std::vector<uint8_t>> JpegXr::encode(const Bitmap& bitmap, const Settings& settings) {
    using R = Result<std::vector<uint8_t>>;
    bool alpha = bitmap.transparent();
    int bpp = alpha ? 4 : 3;
    size_t stride = size_t(bitmap.width()) * bpp;
    std::vector<uint8_t> px(stride * bitmap.height());
    for (int y = 0; y < bitmap.height(); ++y) {
        uint8_t* p = px.data() + size_t(y) * stride;
        for (int x = 0; x < bitmap.width(); ++x) {
            // The file keeps straight alpha, so the premultiplied words are converted back. An
            // opaque bitmap needs no conversion, and its top byte is not written.
            uint32_t c = alpha ? unpremultiply(bitmap.row(y)[x]) : bitmap.row(y)[x];
            *p++ = uint8_t(c);
            *p++ = uint8_t(c >> 8);
            *p++ = uint8_t(c >> 16);
            if (alpha) *p++ = uint8_t(c >> 24);
        }
    }

    std::vector<uint8_t> out;
    WMPStream* stream = growableStream(&out);
    if (!stream) return R::failure("JPEG XR: out of memory");
    PKImageEncode* enc = nullptr;
    ERR err = PKImageEncode_Create_WMP(&enc);
    if (Failed(err)) {
        // No encoder has taken the stream yet, so it is closed here; after Initialize that is the
        // encoder's part.
        growClose(&stream);
        return R::failure(errorText("JPEG XR encoder cannot be made", err));
    }
    CWMIStrCodecParam p;
    // Fields not named below stay 0.
    std::memset(&p, 0, sizeof p);
    // the reference encoder's defaults
    p.cfColorFormat = settings.subsampledColour ? YUV_420 : YUV_444;
    p.bdBitDepth = BD_LONG;
    p.bfBitstreamFormat = FREQUENCY;
    p.bProgressiveMode = TRUE;
    p.olOverlap = settings.overlapFilter ? OL_ONE : OL_NONE;
    p.sbSubband = SB_ALL;
    p.uiDefaultQPIndex = 1;
    p.uiDefaultQPIndexAlpha = 1;
    p.uAlphaMode = alpha ? 2 : 0;
    // the encoder owns the stream from here and closes it when released
    err = enc->Initialize(enc, stream, &p, sizeof p);
    if (Failed(err)) {
        enc->Release(&enc);
        return R::failure(errorText("JPEG XR encoder cannot start", err));
    }
    err = enc->SetPixelFormat(enc, alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR);
    // Each step runs only if those before it succeeded, so err keeps the first failure. Release
    // runs either way, and its own error is reported only when nothing failed earlier.
    if (!Failed(err)) err = enc->SetSize(enc, bitmap.width(), bitmap.height());
    if (!Failed(err)) err = enc->SetResolution(enc, 96.f, 96.f);
    if (!Failed(err)) err = enc->WritePixels(enc, U32(bitmap.height()), px.data(), U32(stride));
    ERR rel = enc->Release(&enc); // writes the index and closes the stream
    if (Failed(err)) return R::failure(errorText("JPEG XR cannot be encoded", err));
    if (Failed(rel)) return R::failure(errorText("JPEG XR cannot be finished", rel));
    return out;
}

} // namespace platform::codec
