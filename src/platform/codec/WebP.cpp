// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/WebP.h"

#include <cstring>
#include <memory>
#include <string>

#include <webp/decode.h>
#include <webp/demux.h>

namespace platform::codec {

namespace {
// Turns WebP data into a Bitmap through libwebp, and fetches a file's size and EXIF chunk. decode
// finds the picture to decode (the file, or the first frame of an animation), checks its size,
// works out the output size and lets libwebp scale and write straight into the bitmap's memory.
// The demuxer is needed only for animations and EXIF; this type closes it on every way out of a
// function. It reads the caller's bytes, so they must outlive it.
struct Demux {
    WebPDemuxer* d = nullptr;
    explicit Demux(const uint8_t* data, size_t size) {
        WebPData in{data, size};
        d = WebPDemux(&in);
    }
    ~Demux() {
        if (d) WebPDemuxDelete(d);
    }
};

// The bytes of the picture to decode: the file itself, or an animation's first frame.
bool firstFrame(const uint8_t* data, size_t size, const uint8_t*& frame, size_t& frameSize,
                WebPBitstreamFeatures& features) {
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return false;
    frame = data;
    frameSize = size;
    if (!features.has_animation) return true;
    Demux demux(data, size);
    WebPIterator it;
    // Frames count from 1; 0 would ask for the last one.
    if (!demux.d || !WebPDemuxGetFrame(demux.d, 1, &it)) return false;
    // the frame's bytes lie inside the file, which outlives the demuxer
    frame = it.fragment.bytes;
    frameSize = it.fragment.size;
    WebPDemuxReleaseIterator(&it);
    // Read again from the frame: until here features described the animation as a whole, and the
    // frame may differ in size and alpha.
    return WebPGetFeatures(frame, frameSize, &features) == VP8_STATUS_OK;
}
} // namespace

bool WebP::looksLike(const uint8_t* data, size_t size) {
    return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

Result<std::pair<int, int>> WebP::size(const uint8_t* data, size_t size) {
    using R = Result<std::pair<int, int>>;
    if (!looksLike(data, size)) return R::failure("Not a WebP file");
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data, size, &f) != VP8_STATUS_OK) return R::failure("WebP cannot be read");
    return std::pair<int, int>{f.width, f.height};
}

Result<Bitmap> WebP::decode(const uint8_t* data, size_t size, DecodeSize want) {
    if (!looksLike(data, size)) return Result<Bitmap>::failure("Not a WebP file");
    const uint8_t* frame = nullptr;
    size_t frameSize = 0;
    WebPBitstreamFeatures f;
    if (!firstFrame(data, size, frame, frameSize, f)) return Result<Bitmap>::failure("WebP cannot be read");
    // Multiplied in 64 bits. The limit is 50331648 pixels, about 200 MB at 4 bytes each, and it
    // applies to the stored size, whatever size is wanted.
    if (f.width < 1 || f.height < 1 || int64_t(f.width) * f.height > MAX_PIXELS)
        return Result<Bitmap>::failure("WebP too large: " + std::to_string(f.width) + " x " + std::to_string(f.height));
    auto [outW, outH] = want.of(f.width, f.height);
    if (!Bitmap::sizeAllowed(outW, outH)) return Result<Bitmap>::failure("WebP too large");
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return Result<Bitmap>::failure("WebP: wrong library version");
    // Scaling is switched on only when the size really changes.
    if (outW != f.width || outH != f.height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = outW;
        config.options.scaled_height = outH;
    }
    Bitmap out(outW, outH, f.has_alpha != 0);
    // Cairo's ARGB32 is B, G, R, A in memory on this machine, premultiplied: libwebp's bgrA.
    config.output.colorspace = MODE_bgrA;
    // libwebp writes into the bitmap itself, and WebPFreeDecBuffer then leaves that memory alone.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.data();
    config.output.u.RGBA.stride = out.stride();
    config.output.u.RGBA.size = out.byteSize();
    VP8StatusCode status = WebPDecode(frame, frameSize, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return Result<Bitmap>::failure("WebP cannot be decoded (" + std::to_string(status) + ")");
    // An opaque bitmap keeps 255 in each alpha byte, whatever the decoder left there.
    if (!out.transparent())
        for (int y = 0; y < outH; ++y) {
            uint32_t* row = out.row(y);
            for (int x = 0; x < outW; ++x) row[x] |= 0xFF000000u;
        }
    return out;
}

Result<std::vector<uint8_t>> WebP::exif(const uint8_t* data, size_t size) {
    using R = Result<std::vector<uint8_t>>;
    if (!looksLike(data, size)) return R::failure("Not a WebP file");
    Demux demux(data, size);
    if (!demux.d) return R::failure("WebP cannot be read");
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux.d, "EXIF", 1, &chunk)) return R::failure("The WebP file carries no EXIF data");
    // The result starts with this prefix exactly once: it is put here, and a copy at the head of
    // the chunk is skipped below.
    std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    const uint8_t* p = chunk.chunk.bytes;
    size_t n = chunk.chunk.size;
    // Some writers put the JPEG's "Exif\0\0" before the TIFF data, as the format does not ask.
    if (n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
        p += 6;
        n -= 6;
    }
    out.insert(out.end(), p, p + n);
    // The iterator is released only after its bytes have been copied.
    WebPDemuxReleaseChunkIterator(&chunk);
    return out;
}

} // namespace platform::codec
