// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One playing of a sound. It dispatches "soundComplete" (and calls its completion
// functions) once, on the event thread, when the sound has played to its end; a channel
// that is stopped never completes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"
#include "platform/audio/SoundTransform.h"

namespace platform::audio {

class Sound;

class SoundChannel : public EventDispatcher {
public:
    static constexpr const char* SOUND_COMPLETE = "soundComplete";

    SoundChannel(int id, std::shared_ptr<Sound> sound, const SoundTransform& transform)
        : id_(id), sound_(std::move(sound)), transform_(transform) {}

    int id() const { return id_; }
    const std::shared_ptr<Sound>& sound() const { return sound_; }
    bool playing() const { return playing_; }
    bool completed() const { return completed_; }
    // Milliseconds played so far.
    double position() const;
    void stop();
    const SoundTransform& soundTransform() const { return transform_; }
    // Called once when the sound has played to its end.
    void onComplete(std::function<void()> f) { completions_.push_back(std::move(f)); }

    // The output reports the end (event thread).
    void complete();
    // The output went away: the channel is silent and will not complete.
    void detach() { playing_ = false; }

private:
    int id_;
    std::shared_ptr<Sound> sound_;
    SoundTransform transform_;
    bool playing_ = true, completed_ = false;
    double stoppedAt_ = 0;
    std::vector<std::function<void()>> completions_;
};

} // namespace platform::audio
