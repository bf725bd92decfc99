// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The six built-in sound effects, decoded once at start-up from assets/sounds/<name>.ogg,
// and the one way the app plays a sound with a completion call.
//
// Where they play: Click from the app's buttons, Fanfare when a game is finished, Chimes
// when a puzzle piece lands, Wrong on a wrong move, Pop in the trace and outline games,
// Beep right before a recording starts.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"

namespace kiwabi {

class Sounds {
public:
    using SoundPtr = std::shared_ptr<platform::audio::Sound>;

    static inline SoundPtr Fanfare, Chimes, Wrong, Click, Beep, Pop;
    // Seconds of a parent's recording of an item's name.
    static constexpr double RecordMax = 2;

    // The sounds' names, which are their files' stems and their labels in the record of
    // sounds played.
    static constexpr std::array<std::string_view, 6> NAMES = {"fanfare", "chimes", "wrong", "click", "beep", "pop"};

    // Decodes the six sounds. A sound that cannot be read is logged and left silent, so
    // playing it finishes at once and the game goes on.
    static void init();
    // The parents' volumes, 0 to 1: one for the six effects, one for every other sound (the
    // items' spoken names, built-in or recorded); muted, everything plays silent. They apply
    // to each sound as it starts.
    static inline double EffectsVolume = 1, NamesVolume = 1;
    static inline bool Muted = false;
    static void setVolumes(double effects, double names, bool muted);
    // The volume the sound starts at: muted 0, otherwise its kind's volume.
    static double volumeOf(const SoundPtr& sound);

    // Every effect let go, the volumes back at full.
    static void reset() {
        Fanfare = Chimes = Wrong = Click = Beep = Pop = nullptr;
        EffectsVolume = NamesVolume = 1;
        Muted = false;
    }
    // The member of that name (one of NAMES); null for any other name.
    static SoundPtr byName(std::string_view name);

    // Starts the sound once, at volumeOf(sound), and returns its channel (none when it cannot start). `done`,
    // when given, is called once, when the sound has finished (at once, on the next turn of
    // the event loop, for a sound that cannot start).
    static std::shared_ptr<platform::audio::SoundChannel> play(const SoundPtr& sound,
                                                               std::function<void()> done = nullptr);

    // The file of a built-in sound, relative to the app folder.
    static std::string relativePath(std::string_view name);
    // A built-in sound from the app folder, labelled with its name; a silent sound (logged)
    // when the file is missing or does not decode.
    static SoundPtr load(std::string_view name);

    Sounds() = delete;
};

} // namespace kiwabi
