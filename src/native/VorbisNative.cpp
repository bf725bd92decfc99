// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/VorbisNative.h"

#include <cstdio>

#include "native/VorbisCodec.h"
#include "platform/Files.h"
#include "platform/audio/PcmFormat.h"

namespace native {

namespace {
// Why the last encodePCMtoFile wrote nothing, for "lastError" and "lastErrorCode".
std::string LastError;
int LastErrorCode = 0;

// A failed decode becomes an empty NativeValue, so the script gets no reason for it; LastError is
// left alone because only the encoder sets it.
NativeValue pcmOrNone(const platform::Result<std::vector<float>>& samples) {
    if (!samples) return {};
    return platform::audio::PcmFormat::toBytes(*samples);
}
} // namespace

void VorbisNative::define(ExtensionContext& ctx) {
    ctx.define("version", [](const NativeArgs&) -> NativeValue { return double(VERSION); });
    ctx.define("decodeBytesToPCM", [](const NativeArgs& args) -> NativeValue {
        const Bytes& ogg = ExtensionContext::bytesArg(args, 0);
        return pcmOrNone(VorbisCodec::decode(ogg.data(), ogg.size()));
    });
    ctx.define("decodeFileToPCM", [](const NativeArgs& args) -> NativeValue {
        return pcmOrNone(VorbisCodec::decodeFile(ExtensionContext::textArg(args, 0)));
    });
    // (data, path, quality = 0.2, frequency = 44100)
    ctx.define("encodePCMtoFile", [](const NativeArgs& args) -> NativeValue {
        const Bytes& pcm = ExtensionContext::bytesArg(args, 0);
        const std::string& path = ExtensionContext::textArg(args, 1);
        double quality = ExtensionContext::numberArg(args, 2, 0.2);
        double frequency = ExtensionContext::numberArg(args, 3, 44100);
        // Only whole stereo frames are converted. A frame is two 4-byte floats, so the size is cut
        // down to a multiple of 8: 20 bytes become 16, which is two frames.
        auto samples = platform::audio::PcmFormat::toFloats(pcm.data(), pcm.size() / 8 * 8);
        // The encoder counts in frames, hence half the number of floats. A frequency below 1, from
        // 1e6 up, or NaN goes in as 0, because converting such a double to int can be undefined.
        auto ogg = VorbisCodec::encode(samples.data(), samples.size() / 2, quality,
                                       frequency >= 1 && frequency < 1e6 ? int(frequency) : 0);
        // A failed encode skips the write, so the old file stays, and its status takes the same
        // path as a failed write.
        auto written = ogg ? platform::Files::writeBytes(path, *ogg) : ogg.status();
        if (!written) {
            LastError = written.error();
            LastErrorCode = written.code();
            return -1.0;
        }
        // Success wipes the earlier failure, so lastError speaks only of the latest call.
        LastError.clear();
        LastErrorCode = 0;
        return double(ogg->size());
    });
    // Why the last file was not written (its message, the system's error number or 0).
    ctx.define("lastError", [](const NativeArgs&) -> NativeValue { return LastError; });
    ctx.define("lastErrorCode", [](const NativeArgs&) -> NativeValue { return double(LastErrorCode); });
}

} // namespace native
