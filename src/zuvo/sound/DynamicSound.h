// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound played from PCM in memory (the app's format: big-endian float32 stereo at
// 44.1 kHz) by feeding its samples to the sound output on request. The buffer is shared by
// every play, and every play starts from its beginning; its read position is the playback
// position.
#include <memory>
#include <string>

#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"
#include "zuvo/ByteArray.h"

namespace zuvo {

class DynamicSound : public platform::audio::Sound {
public:
    static constexpr std::size_t MAX_WRITE = 32768; // bytes per request (4,096 frames)
    static constexpr std::size_t MIN_WRITE = 8192;  // shorter data is not played (1,024 frames)

    explicit DynamicSound(std::shared_ptr<ByteArray> data, std::string label = {});
    static std::shared_ptr<DynamicSound> create(std::shared_ptr<ByteArray> data, std::string label = {}) {
        return std::make_shared<DynamicSound>(std::move(data), std::move(label));
    }

    // Starts from the beginning; none when the data is shorter than MIN_WRITE or no sound
    // output is open. The start time and loops do not apply to a supplied sound.
    std::shared_ptr<platform::audio::SoundChannel> play(double startTime = 0, int loops = 0,
                                                        const platform::audio::SoundTransform& transform = {}) override;
    const std::shared_ptr<ByteArray>& getData() const { return SourceData; }
    void supplySamples(std::vector<std::uint8_t>& out) override;
    // All plays share one read position, so only the latest play is fed: an earlier one
    // still sounding ends (and completes) once what it already holds has played.
    void supplyFor(std::vector<std::uint8_t>& out, const platform::audio::SoundChannel& channel) override;

    std::shared_ptr<ByteArray> SourceData;

private:
    int LatestChannel = 0;
    bool Starting = false;
};

} // namespace zuvo
