// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/SoundChannel.h"

#include "platform/audio/PcmFormat.h"
#include "platform/audio/Sound.h"
#include "platform/audio/SoundOutput.h"

namespace platform::audio {

// Follows one sound from start to end: stop() and complete() both freeze the position before
// playing_ turns false, because position() asks the output only while the sound plays.
double SoundChannel::position() const {
    if (!playing_) return stoppedAt_;
    return double(SoundOutput::playedFrames(id_)) * 1000.0 / PcmFormat::SAMPLE_RATE;
}

void SoundChannel::stop() {
    if (!playing_) return;
    stoppedAt_ = position();
    playing_ = false;
    SoundOutput::stop(id_);
}

void SoundChannel::complete() {
    if (completed_ || !playing_) return;
    stoppedAt_ = sound_ && !sound_->isSupplied() ? sound_->length() : position();
    playing_ = false;
    completed_ = true;
    Event e(SOUND_COMPLETE);
    dispatchEvent(e);
    // Moved out first, so a function that registers another one does not disturb this loop.
    auto fns = std::move(completions_);
    completions_.clear();
    for (auto& f : fns)
        if (f) f();
}

} // namespace platform::audio
