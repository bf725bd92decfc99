// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/VorbisCodec.h"

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "platform/audio/PcmFormat.h"
#include "platform/audio/Resampler.h"

namespace native {

namespace {

using platform::Result;
using platform::audio::PcmFormat;
using platform::audio::Resampler;
using Samples = std::vector<float>;

// A read cursor over bytes it does not own; they must outlive it. pos never exceeds size, which
// keeps the subtraction in memRead from wrapping.
struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

size_t memRead(void* ptr, size_t size, size_t nmemb, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    if (size == 0 || nmemb == 0) return 0;
    std::size_t avail = m->size - m->pos;
    // Counts whole items, as fread does: with 10 bytes left and items of 4, a request for 5 copies
    // 2 items and moves pos by 8.
    std::size_t n = std::min(nmemb, avail / size);
    if (n) std::memcpy(ptr, m->data + m->pos, n * size);
    m->pos += n * size;
    return n;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(m->pos) : ogg_int64_t(m->size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    ogg_int64_t target = base + offset;
    // A target equal to size is allowed, since seeking to the end is how the length is found. A
    // refused seek leaves pos where it was.
    if (target < 0 || target > ogg_int64_t(m->size)) return -1;
    m->pos = std::size_t(target);
    return 0;
}

long memTell(void* source) { return long(static_cast<MemorySource*>(source)->pos); }

// Folds one link's frames (any channel count) to stereo. Vorbis channel orders:
// 3 = L C R; 4 = FL FR RL RR; 5 = FL C FR RL RR; 6 = FL C FR RL RR LFE; 7, 8 add sides.
void toStereo(float** pcm, long n, int channels, std::vector<float>& out) {
    // Appends after the frames already gathered, so successive reads of one link join up.
    const std::size_t base = out.size();
    out.resize(base + std::size_t(n) * 2);
    float* o = out.data() + base;
    for (long i = 0; i < n; ++i) {
        float l, r;
        if (channels == 1) {
            l = r = pcm[0][i];
        } else if (channels == 2) {
            l = pcm[0][i];
            r = pcm[1][i];
        } else {
            // Fronts and centre count fully/half, surrounds at -3 dB; LFE is dropped.
            const float c = 0.7071f;
            // lc and rc list the source channels for each side, with the front channel first
            // because entry 0 is the one weighted 1; cc is the centre, or -1 for none. Six
            // channels give lc = {0, 3}, rc = {2, 4} and cc = 1, with channel 5 skipped.
            int lc[8], rc[8], cc = -1, nl = 0, nr = 0;
            switch (channels) {
            case 3: lc[nl++] = 0; cc = 1; rc[nr++] = 2; break;
            case 4: lc[nl++] = 0; rc[nr++] = 1; lc[nl++] = 2; rc[nr++] = 3; break;
            default:
                lc[nl++] = 0; cc = 1; rc[nr++] = 2;
                for (int ch = 3; ch < std::min(channels, 8); ++ch) {
                    if (channels == 6 && ch == 5) continue;
                    if (channels == 7 && ch == 6) continue;
                    if (channels == 8 && ch == 7) continue;
                    ((ch - 3) % 2 == 0 ? lc[nl++] : rc[nr++]) = ch;
                }
            }
            l = r = 0;
            for (int k = 0; k < nl; ++k) l += (k == 0 ? 1.0f : c) * pcm[lc[k]][i];
            for (int k = 0; k < nr; ++k) r += (k == 0 ? 1.0f : c) * pcm[rc[k]][i];
            if (cc >= 0) {
                l += c * pcm[cc][i];
                r += c * pcm[cc][i];
            }
            // Divides by the sum of the weights so that full-scale input cannot exceed full scale.
            // For six channels that is 1 + 0.7071 + 0.7071 = 2.4142, a factor of about 0.414.
            const float norm = 1.0f / (1.0f + c + c * float(std::max(nl, nr) - 1));
            l *= norm;
            r *= norm;
        }
        o[2 * i] = std::isfinite(l) ? l : 0.0f;
        o[2 * i + 1] = std::isfinite(r) ? r : 0.0f;
    }
}

} // namespace

// Walks from page to page by length alone, without verifying checksums. A page is a 27-byte
// header, a table of segment lengths and a body as long as their sum: one segment of 30 bytes
// makes a page of 27 + 1 + 30 = 58.
bool VorbisCodec::isCompleteOgg(const std::uint8_t* bytes, std::size_t count) {
    std::size_t pos = 0;
    bool lastEos = false;
    if (count == 0) return false;
    while (pos < count) {
        // The remaining length is tested first, so the signature and the fixed header fields are
        // read only when 27 bytes are there.
        if (count - pos < 27 || std::memcmp(bytes + pos, "OggS", 4) != 0 || bytes[pos + 4] != 0) return false;
        const std::uint8_t headerType = bytes[pos + 5];
        const std::size_t segments = bytes[pos + 26];
        if (count - pos < 27 + segments) return false;
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += bytes[pos + 27 + s];
        const std::size_t pageSize = 27 + segments + body;
        if (count - pos < pageSize) return false;
        // Overwritten on each page, so only the final page decides; an end flag in the middle, as
        // in chained streams, is accepted.
        lastEos = (headerType & 0x04) != 0;
        pos += pageSize;
    }
    return lastEos;
}

Result<Samples> VorbisCodec::decode(const std::uint8_t* bytes, std::size_t count) {
    if (!bytes || !isCompleteOgg(bytes, count)) return Result<Samples>::failure("not a complete Ogg stream");
    MemorySource src{bytes, count, 0};
    // No close callback: the source is a local and the bytes belong to the caller.
    ov_callbacks cb{memRead, memSeek, nullptr, memTell};
    OggVorbis_File vf;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return Result<Samples>::failure("not an Ogg Vorbis stream");

    std::vector<float> out;    // 44.1 kHz stereo so far
    std::vector<float> link;   // stereo frames of the current link at its own rate
    int linkRate = 0;
    const char* failure = nullptr;
    // Converts the gathered link at linkRate, so it has to run before linkRate changes. On the
    // first read link is still empty, and it returns before the initial rate of 0 is used.
    auto flush = [&] {
        if (link.empty()) return;
        if (linkRate == PcmFormat::SAMPLE_RATE) {
            out.insert(out.end(), link.begin(), link.end());
        } else {
            auto r = Resampler::resample(link, 2, linkRate, PcmFormat::SAMPLE_RATE);
            out.insert(out.end(), r.begin(), r.end());
        }
        link.clear();
    };
    for (;;) {
        float** pcm = nullptr;
        int bitstream = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &bitstream);
        if (n == 0) break;
        if (n < 0) { // a hole, a bad link or a damaged packet
            failure = "damaged Ogg Vorbis stream";
            break;
        }
        // Asked again after each read because chained links may differ in channels and rate. The
        // lower bound on the rate also keeps the division by linkRate below away from zero.
        vorbis_info* vi = ov_info(&vf, bitstream);
        if (!vi || vi->channels < 1 || vi->rate < 1000 || vi->rate > 768000) {
            failure = "unsupported channel count or sample rate";
            break;
        }
        if (int(vi->rate) != linkRate) {
            flush();
            linkRate = int(vi->rate);
        }
        toStereo(pcm, n, vi->channels, link);
        // Estimates the output length before resampling: 22050 frames at 22050 Hz count as 44100.
        // Checking after each read stops a long stream before it is all held in memory.
        const double outFrames = double(out.size() / 2) + double(link.size() / 2) * PcmFormat::SAMPLE_RATE / linkRate;
        if (outFrames > double(MAX_DECODED_FRAMES)) {
            failure = "sound longer than 10 minutes";
            break;
        }
    }
    // Runs before the failure check so that both outcomes free the decoder.
    ov_clear(&vf);
    if (failure) return Result<Samples>::failure(failure);
    flush();
    return out;
}

Result<Samples> VorbisCodec::decodeFile(const std::string& path) {
    auto bytes = platform::Files::readBytes(path, MAX_FILE_BYTES);
    if (!bytes) return Result<Samples>::failure(bytes.error());
    auto samples = decode(bytes->data(), bytes->size());
    // The path is added here because decode sees only bytes; a read error is passed on as it came.
    if (!samples) return Result<Samples>::failure(path + ": " + samples.error());
    return samples;
}

Result<std::vector<std::uint8_t>> VorbisCodec::encode(const float* stereo, std::size_t frames, double quality,
                                                      int frequency) {
    using Encoded = Result<std::vector<std::uint8_t>>;
    if (frequency < 8000 || frequency > 192000)
        return Encoded::failure("unsupported frequency " + std::to_string(frequency));
    // clamp would let NaN through, so it is replaced first. Infinities also become 0.2 and not the
    // nearest limit.
    if (!std::isfinite(quality)) quality = 0.2;
    quality = std::clamp(quality, -0.1, 1.0);

    // Declared out here because stereo may be pointed at its storage, which must last until the
    // encoding loop ends.
    std::vector<float> resampled;
    if (frequency != PcmFormat::SAMPLE_RATE && frames) {
        resampled = Resampler::resample(stereo, frames, 2, PcmFormat::SAMPLE_RATE, frequency);
        stereo = resampled.data();
        frames = resampled.size() / 2;
    }

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, frequency, float(quality)) != 0) {
        vorbis_info_clear(&vi);
        return Encoded::failure("encoder refused quality/frequency");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "Kiwabi");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    std::random_device rd;
    // The serial number identifies a logical stream, so a random one keeps files apart when they
    // are chained. The mask keeps it non-negative as an int.
    ogg_stream_init(&os, int(rd() & 0x7FFFFFFF));

    std::vector<std::uint8_t> out;
    auto writePage = [&out](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comments, codebooks;
    // The three header packets must come first and in this order. Flushing afterwards closes their
    // last page, so the audio starts on a page of its own.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    while (ogg_stream_flush(&os, &og)) writePage(og);

    // Moves whatever is ready from analysis blocks to packets to pages. pageout gives a page only
    // once enough data has gathered; the rest waits in os for later calls or the final flush.
    auto drain = [&] {
        ogg_packet op;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) writePage(og);
            }
        }
    };
    constexpr std::size_t CHUNK = 1024;
    for (std::size_t done = 0; done < frames;) {
        // The last chunk takes what is left: 2500 frames go in as 1024, 1024 and 452.
        std::size_t n = std::min(CHUNK, frames - done);
        float** buf = vorbis_analysis_buffer(&vd, int(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                float s = stereo[(done + i) * 2 + c];
                buf[c][i] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
            }
        }
        vorbis_analysis_wrote(&vd, int(n));
        drain();
        done += n;
    }
    // A count of 0 tells the encoder that the input has ended, so the drain after it brings out
    // the remaining blocks and marks the last packet as the end of the stream. The flush then
    // writes the page that is only partly full.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &og)) writePage(og);

    ogg_stream_clear(&os);
    // The block and the analysis state refer to vi, so vi is cleared last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

} // namespace native
