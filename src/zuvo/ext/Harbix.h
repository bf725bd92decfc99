// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wrapper of the platform extension ("com.tessaro.harbix"): its version, the name of
// the operating system variant, the audio category of the device and native logging.
// The extension is opened once by init(); without it everything still answers, with
// version 0.
#include <cstdint>
#include <memory>
#include <string>

#include "zuvo/Console.h"

namespace native {
class ExtensionContext;
}

namespace zuvo {

class Harbix {
public:
    static constexpr const char* EXTENSION_ID = "com.tessaro.harbix";
    // The build variant; "Android" in the Android build.
    static constexpr const char* VARIANT = "Default";

    // Audio categories: four ASCII letters, the first in the high byte.
    static constexpr std::uint32_t AmbientSound = 0x616D6269;     // ambi
    static constexpr std::uint32_t SoloAmbientSound = 0x736F6C6F; // solo
    static constexpr std::uint32_t MediaPlayback = 0x6D656469;    // medi
    static constexpr std::uint32_t RecordAudio = 0x72656361;      // reca
    static constexpr std::uint32_t PlayAndRecord = 0x706C6172;    // plar
    static constexpr std::uint32_t AudioProcessing = 0x70726F63;  // proc

    static constexpr const char* iOS = "iOS";
    static constexpr const char* Android = "Android";
    static constexpr const char* MacOS = "MacOS";

    static constexpr int INFO = 0;
    static constexpr int WARN = 1;
    static constexpr int ERROR = 2;

    // Where init() reports the version; the shell points it at Console::info.
    using LogSink = void (*)(const std::string&, const LogCause&);
    static inline LogSink Console = nullptr;

    static inline std::shared_ptr<native::ExtensionContext> Context;
    static inline int Version = 0;
    static inline std::uint32_t CurrentCategory = MediaPlayback;

    static int init();
    static std::string getOS() { return VARIANT; }
    // Nothing to do on this build: the desktop has no audio session to configure.
    static void setAudioCategory(std::uint32_t category) {}
    static std::uint32_t getAudioCategory() { return MediaPlayback; }
    static void log(int level, const std::string& text);

    // Forgets the context (tests).
    static void reset();

private:
    static void onActivate();
};

} // namespace zuvo
