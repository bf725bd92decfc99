// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The framework's sound helper: the global volume of the sound output, the app's own
// sound files, and plays of sounds from resource libraries ("library.name") or of sounds
// at hand, with a completion function called once.
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"
#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"

namespace zuvo {

class SoundManager {
public:
    // Finds a loaded library sound by lower-case library and resource name (the resource
    // manager installs it); none when there is no such sound.
    using Resolver =
        std::function<std::shared_ptr<platform::audio::Sound>(const std::string& library, const std::string& name)>;
    static inline Resolver Resources;

    // Installs the global volume control at volume 1.
    static void init();
    static void setGlobalVolume(double volume); // 0 to 1
    static double getGlobalVolume();
    // The ambient playback mode: the app's sounds mix with other apps' and follow the
    // device's silent switch. A desktop has neither, so the mode is only remembered.
    static void setAmbientMode();
    static bool isAmbientMode();

    // One of the app's own Ogg Vorbis files, decoded whole as resource library sounds are
    // (the codec extension, Vorbis, serves the collections' names and recordings); a
    // failure when the file cannot be read or decoded.
    static platform::Result<std::shared_ptr<platform::audio::Sound>> loadFile(const std::string& path,
                                                                             std::string label = {});

    // `library` alone is "library.name". Plays the sound once; volume and pan are applied
    // only when they differ from 1 and 0. None when the sound is unknown.
    static std::shared_ptr<platform::audio::SoundChannel> playSound(const std::string& library,
                                                                    const std::string& sound = {}, double volume = 1,
                                                                    double pan = 0);

    // Plays the sound once at `volume` (0 to 1); `done`, when given, is called once when it has finished. A
    // sound that cannot start (no sound output, data too short) is finished at once: `done`
    // comes on the next turn of the event loop, so nothing waits for it forever.
    static std::shared_ptr<platform::audio::SoundChannel> play(const std::shared_ptr<platform::audio::Sound>& sound,
                                                               std::function<void()> done = nullptr,
                                                               double volume = 1);
};

} // namespace zuvo
