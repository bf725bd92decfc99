// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/assets/Sounds.h"

#include <algorithm>
#include <cmath>

#include "platform/Files.h"
#include "zuvo/Console.h"
#include "zuvo/sound/SoundManager.h"

namespace kiwabi {

namespace {
// Maps a name to the address of its slot. Each entry of NAMES needs a line here, since init() and
// volumeOf() use the result without testing it.
Sounds::SoundPtr* member(std::string_view name) {
    if (name == "fanfare") return &Sounds::Fanfare;
    if (name == "chimes") return &Sounds::Chimes;
    if (name == "wrong") return &Sounds::Wrong;
    if (name == "click") return &Sounds::Click;
    if (name == "beep") return &Sounds::Beep;
    if (name == "pop") return &Sounds::Pop;
    return nullptr;
}
} // namespace

std::string Sounds::relativePath(std::string_view name) { return "assets/sounds/" + std::string(name) + ".ogg"; }

Sounds::SoundPtr Sounds::load(std::string_view name) {
    const auto path = platform::Files::appFolder() / relativePath(name);
    auto sound = zuvo::SoundManager::loadFile(path.string(), std::string(name));
    // A file that decodes to zero frames counts as a failure too, with its own wording in the log.
    if (!sound || (*sound)->frames() == 0) {
        zuvo::Console::error("Error loading sound: " + path.string() + (sound ? ": no samples" : ": " + sound.error()));
        return platform::audio::Sound::fromSamples({}, std::string(name));
    }
    return *sound;
}

void Sounds::init() {
    for (auto name : NAMES) *member(name) = load(name);
}

Sounds::SoundPtr Sounds::byName(std::string_view name) {
    auto* m = member(name);
    return m ? *m : nullptr;
}

void Sounds::setVolumes(double effects, double names, bool muted) {
    // The finite test comes first because a NaN would pass through std::clamp unchanged. So 1.7
    // becomes 1, -0.2 becomes 0, and NaN or infinity becomes full volume.
    auto clamp = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0; };
    EffectsVolume = clamp(effects);
    NamesVolume = clamp(names);
    Muted = muted;
}

double Sounds::volumeOf(const SoundPtr& sound) {
    if (Muted) return 0;
    // The kind is told by pointer, not by label: a second copy made by load("click") would start
    // at NamesVolume. A null sound is kept from matching an empty slot.
    for (auto name : NAMES)
        if (sound && *member(name) == sound) return EffectsVolume;
    return NamesVolume;
}

std::shared_ptr<platform::audio::SoundChannel> Sounds::play(const SoundPtr& sound, std::function<void()> done) {
    // A muted sound still plays, silent: whatever waits for its end waits as long as ever.
    return zuvo::SoundManager::play(sound, std::move(done), volumeOf(sound));
}

} // namespace kiwabi
