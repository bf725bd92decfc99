// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The native side of the codec extension: "version", "decodeBytesToPCM",
// "encodePCMtoFile", "decodeFileToPCM". PCM crosses as the app's sound format
// (big-endian float32, stereo, 44.1 kHz). Decoding gives none for bytes it cannot read;
// encoding returns the size of the file written, or -1 when nothing was written.
#include "native/ExtensionContext.h"

namespace native {

class VorbisNative {
public:
    static constexpr int VERSION = 1;
    static void define(ExtensionContext& ctx);
};

} // namespace native
