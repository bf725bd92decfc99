// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one sound output of the app: our mixer, heard through an SDL2 audio device, or, in
// headless runs and tests, through the null output, which consumes samples at the frame
// rate (44,100 / fps frames on each frame notice of its loop) and plays them nowhere.
// Either way every sound started is entered in the record of sounds played, under its
// label. Completion notices and sample requests are delivered on the loop's thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundTransform.h"

namespace platform {
class Loop;
}

namespace platform::audio {

class Sound;
class SoundChannel;

class SoundOutput {
public:
    enum class Kind { None, Device, Null };
    // How the app's sounds mix with other apps' (a no-op on the desktop).
    enum class Mode { Media, Ambient };

    // One entry of the record of sounds played.
    struct Played {
        std::string label;   // the sound's label ("" when it has none)
        double timeMs;       // the millisecond clock when it started
        std::uint64_t frame; // the loop's frame count when it started
        double lengthMs;     // 0 for a supplied sound
        double volume = 1;   // the volume it started at
    };
    static constexpr std::size_t MAX_RECORD = 1000; // oldest entries are dropped beyond this

    // Opens the output (closing one already open). Device: the system's default output
    // through SDL2, failing with SDL's message. Null: always succeeds.
    static Status open(Kind kind, Loop& loop);
    // The device, or the null output when no device can be opened (the reason goes to
    // standard error).
    static Kind openBest(bool headless, Loop& loop);
    // Silences every channel (none of them completes) and closes the device.
    static void close();
    static Kind kind();
    static bool isOpen() { return kind() != Kind::None; }

    static void setGlobalVolume(double volume);
    static double globalVolume();
    static void setMode(Mode mode);
    static Mode mode();

    // Null output: mixes `frames` frames now (the frame notice does this at the frame
    // rate). Returns the mixed samples (interleaved stereo), so tests can inspect them.
    static std::vector<float> consume(std::size_t frames);

    // Sounds started since the last take, oldest first; the record is emptied.
    static std::vector<Played> takePlayed();
    static const std::vector<Played>& played();

    // Channels playing now.
    static std::size_t playingCount();

    // Used by Sound::play and SoundChannel.
    static std::shared_ptr<SoundChannel> start(const std::shared_ptr<Sound>& sound, double startTime, int loops,
                                               const SoundTransform& transform);
    static void stop(int id);
    static std::size_t playedFrames(int id);
};

} // namespace platform::audio
