// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our float mixer: voices of stereo 44.1 kHz samples summed into the output, each with
// its volume and pan, under one global volume. A voice holds either a whole sound (played
// from a start frame, a number of times) or a stream fed by its sound's sample supplier.
// mix() runs on the audio thread; everything else on the event thread; one lock guards
// the voices. mix() never calls out: it returns what the event thread must hear about
// (voices that ended, streams that want more samples).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/SoundTransform.h"

namespace platform::audio {

class Mixer {
public:
    // A stream asks for more once fewer frames than this are buffered (about 0.19 s).
    static constexpr std::size_t LOW_WATER = 8192;

    struct Notices {
        std::vector<int> finished; // voices that played to their end (and were removed)
        std::vector<int> wanting;  // streams that want samples (fed through feed())
        bool empty() const { return finished.empty() && wanting.empty(); }
    };

    // Plays interleaved stereo samples from startFrame, `times` times (at least once).
    int addFixed(std::shared_ptr<const std::vector<float>> samples, std::size_t startFrame, int times,
                 const SoundTransform& transform);
    // A stream; it ends once it was fed nothing and its buffer ran dry.
    int addStream(const SoundTransform& transform);
    // Appends frames to a stream (no frames: the stream has nothing more); clears its request.
    void feed(int id, const float* stereo, std::size_t frames);
    std::size_t buffered(int id) const;
    bool remove(int id);
    void clear();
    bool has(int id) const;
    std::size_t voiceCount() const;
    void setTransform(int id, const SoundTransform& transform);
    // Frames of this voice played so far (within the current pass for a repeated sound).
    std::size_t playedFrames(int id) const;

    void setGlobalVolume(double volume); // clamped to 0..1
    double globalVolume() const;

    // Fills `frames` interleaved stereo frames (overwriting out), clipped to -1..1.
    Notices mix(float* out, std::size_t frames);

private:
    struct Voice {
        std::shared_ptr<const std::vector<float>> samples; // fixed sounds
        std::size_t startFrame = 0, pos = 0;               // frame positions in samples
        int timesLeft = 1;
        bool stream = false;
        std::vector<float> buffer; // streams: frames not yet played, from bufferPos
        std::size_t bufferPos = 0;
        bool ended = false, requested = false;
        SoundTransform transform;
        std::size_t played = 0;
    };
    mutable std::mutex mutex_;
    std::map<int, Voice> voices_;
    int nextId_ = 1;
    double globalVolume_ = 1.0;
};

} // namespace platform::audio
