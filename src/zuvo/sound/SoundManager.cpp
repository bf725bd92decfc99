// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/sound/SoundManager.h"

#include <algorithm>
#include <cctype>

#include "native/VorbisCodec.h"
#include "platform/Ascii.h"
#include "platform/Loop.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/Console.h"

namespace zuvo {

using platform::audio::SoundOutput;

namespace {} // namespace

// Passes volume and playback mode on to the sound output, which holds both, and starts sounds.
// playSound() works out a lower-case library and name, asks the installed Resources function for
// the sound and plays it. play() takes a sound at hand and hands its completion function either to
// the channel or, when there is none, to the event loop.
void SoundManager::init() { SoundOutput::setGlobalVolume(1); }

void SoundManager::setGlobalVolume(double volume) { SoundOutput::setGlobalVolume(volume); }

double SoundManager::getGlobalVolume() { return SoundOutput::globalVolume(); }

void SoundManager::setAmbientMode() { SoundOutput::setMode(SoundOutput::Mode::Ambient); }

bool SoundManager::isAmbientMode() { return SoundOutput::mode() == SoundOutput::Mode::Ambient; }

platform::Result<std::shared_ptr<platform::audio::Sound>> SoundManager::loadFile(const std::string& path,
                                                                                std::string label) {
    auto samples = native::VorbisCodec::decodeFile(path);
    if (!samples) return platform::Result<std::shared_ptr<platform::audio::Sound>>::failure(samples.error());
    return platform::audio::Sound::fromSamples(std::move(*samples), std::move(label));
}

std::shared_ptr<platform::audio::SoundChannel> SoundManager::playSound(const std::string& library,
                                                                       const std::string& sound, double volume,
                                                                       double pan) {
    std::string lib = platform::lowerAscii(library), name = platform::lowerAscii(sound);
    if (sound.empty()) {
        // The first dot splits: "Ui.menu.click" becomes library "ui" and name "menu.click".
        const auto dot = lib.find('.');
        if (dot == std::string::npos) {
            Console::error("Error breaking down resourceID: " + library);
            return nullptr;
        }
        // The name is taken first, because the next line cuts it off lib.
        name = lib.substr(dot + 1);
        lib = lib.substr(0, dot);
    }
    // Until a resolver is installed, each lookup finds nothing, and playSound() returns none
    // without logging.
    auto found = Resources ? Resources(lib, name) : nullptr;
    if (!found) return nullptr;
    platform::audio::SoundTransform t;
    if (volume != 1 || pan != 0) t = {volume, pan};
    return found->play(0, 0, t);
}

std::shared_ptr<platform::audio::SoundChannel> SoundManager::play(const std::shared_ptr<platform::audio::Sound>& sound,
                                                                  std::function<void()> done, double volume) {
    platform::audio::SoundTransform t;
    t.volume = volume;
    auto channel = sound ? sound->play(0, 0, t) : nullptr;
    if (!done) return channel;
    // Exactly one branch takes `done`, so it is never both given to a channel and posted.
    if (channel) {
        channel->onComplete(std::move(done));
    } else {
        platform::Loop::main().post(std::move(done));
    }
    return channel;
}

} // namespace zuvo
