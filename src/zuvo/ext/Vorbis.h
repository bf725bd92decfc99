// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wrapper of the Ogg Vorbis codec extension ("com.tessaro.vorbis"). PCM crosses in the
// app's sound format: big-endian float32, two interleaved channels, 44,100 frames per
// second. The calls are synchronous. Without the extension nothing can be decoded or
// encoded: every call logs an error and gives none (a silent item), never a crash.
#include <memory>
#include <string>

#include "platform/Result.h"
#include "zuvo/ByteArray.h"

namespace native {
class ExtensionContext;
}

namespace zuvo {

class Vorbis {
public:
    static constexpr const char* EXTENSION_ID = "com.tessaro.vorbis";

    static inline std::shared_ptr<native::ExtensionContext> Context;
    static inline int Version = 0;

    static int init();
    // Whether the codec is there (opening it on first use).
    static bool isAvailable();

    // The whole contents of an Ogg Vorbis file to PCM, or none when it cannot be decoded.
    static std::shared_ptr<ByteArray> decodeBytesToPCM(const ByteArray& bytes);
    static std::shared_ptr<ByteArray> decodeBytesToPCM(const std::vector<std::uint8_t>& bytes);
    // Writes an Ogg Vorbis file at the native path (atomically); returns its size in bytes,
    // or -1 when nothing was written.
    static int encodePCMToFile(const ByteArray& data, const std::string& path, double quality = 0.2,
                               int frequency = 44100);
    static std::shared_ptr<ByteArray> decodeFileToPCM(const std::string& path);
    // Why the last encodePCMToFile wrote nothing: the message with its cause (errno text)
    // and the system's error number where there is one.
    static platform::Status lastWriteError();

    // Forgets the context (tests).
    static void reset();

private:
    static bool open(const char* operation);
    static bool Tried;
};

} // namespace zuvo
