// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/sound/DynamicSound.h"

#include <algorithm>

namespace zuvo {

// Feeds a shared PCM buffer to the sound output piece by piece, with the buffer's own position as
// the playback cursor. play() rewinds it, starts a channel through the base class and remembers
// that channel's id. supplyFor() then lets only that channel's requests, or those made during the
// start, move the cursor on in supplySamples().
DynamicSound::DynamicSound(std::shared_ptr<ByteArray> data, std::string label)
    : SourceData(data ? std::move(data) : std::make_shared<ByteArray>()) {
    label_ = std::move(label);
}

std::shared_ptr<platform::audio::SoundChannel> DynamicSound::play(double startTime, int loops,
                                                                  const platform::audio::SoundTransform& transform) {
    SourceData->setPosition(0);
    if (SourceData->length() < MIN_WRITE) return nullptr;
    Starting = true; // the output asks for the first samples before it hands back the channel
    std::shared_ptr<platform::audio::SoundChannel> channel;
    try {
        channel = Sound::play(0, 0, transform);
    } catch (...) {
        // Left set, the flag would let requests from earlier channels take samples too.
        Starting = false;
        throw;
    }
    Starting = false;
    LatestChannel = channel ? channel->id() : 0;
    return channel;
}

void DynamicSound::supplyFor(std::vector<std::uint8_t>& out, const platform::audio::SoundChannel& channel) {
    if (Starting || channel.id() == LatestChannel) supplySamples(out);
}

void DynamicSound::supplySamples(std::vector<std::uint8_t>& out) {
    // With 40,000 bytes left, one request gets 32,768, the next 7,232 and later ones nothing.
    const std::size_t n = std::min(MAX_WRITE, SourceData->bytesAvailable());
    if (n == 0) return;
    const std::uint8_t* from = SourceData->data() + SourceData->position();
    out.insert(out.end(), from, from + n);
    SourceData->setPosition(SourceData->position() + n);
}

} // namespace zuvo
