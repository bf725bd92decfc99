// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A playable sound: either a whole sound held in memory (interleaved stereo floats at
// 44.1 kHz) or a sound whose samples the app supplies on request. Requests come on the
// event thread while the sound plays: the supplier appends samples in the app's format
// (big-endian float32 stereo); appending nothing means the sound has nothing more, and it
// ends once what was supplied has played.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/SoundTransform.h"

namespace platform::audio {

class SoundChannel;

class Sound : public std::enable_shared_from_this<Sound> {
public:
    using Supplier = std::function<void(std::vector<std::uint8_t>& out)>;

    Sound() = default;
    virtual ~Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    static std::shared_ptr<Sound> fromSamples(std::vector<float> stereo, std::string label = {});
    // Bytes in the app's format (a trailing partial frame is ignored).
    static std::shared_ptr<Sound> fromPcm(const std::uint8_t* bytes, std::size_t count, std::string label = {});
    static std::shared_ptr<Sound> fromSupplier(Supplier supplier, std::string label = {});

    // Starts the sound on the open sound output: from startTime (ms) into it, played
    // `loops` times (0 and 1 both mean once). None when no output is open.
    virtual std::shared_ptr<SoundChannel> play(double startTime = 0, int loops = 0,
                                               const SoundTransform& transform = {});

    // Length in ms of a sound in memory; 0 for a supplied one.
    double length() const;
    std::size_t frames() const { return samples_ ? samples_->size() / 2 : 0; }
    bool isSupplied() const { return !samples_; }
    const std::shared_ptr<const std::vector<float>>& samples() const { return samples_; }

    // What the sound is, for the record of sounds played ("click", an item's ID).
    const std::string& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    // Called on the event thread when the output wants samples of a supplied sound.
    virtual void supplySamples(std::vector<std::uint8_t>& out) {
        if (supplier_) supplier_(out);
    }
    // The same request made on behalf of one playing channel of the sound; by default
    // every channel is served alike.
    virtual void supplyFor(std::vector<std::uint8_t>& out, const SoundChannel& channel) { supplySamples(out); }

protected:
    std::shared_ptr<const std::vector<float>> samples_;
    Supplier supplier_;
    std::string label_;
};

} // namespace platform::audio
