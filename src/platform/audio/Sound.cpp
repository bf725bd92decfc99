// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/Sound.h"

#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundOutput.h"

namespace platform::audio {

// Builds sounds either from samples held in memory, cut to whole stereo frames, or from a
// supplier, which leaves samples_ null and so marks the sound as supplied, and hands playing over
// to SoundOutput.
std::shared_ptr<Sound> Sound::fromSamples(std::vector<float> stereo, std::string label) {
    auto s = std::make_shared<Sound>();
    stereo.resize(stereo.size() / 2 * 2);
    s->samples_ = std::make_shared<const std::vector<float>>(std::move(stereo));
    s->label_ = std::move(label);
    return s;
}

std::shared_ptr<Sound> Sound::fromPcm(const std::uint8_t* bytes, std::size_t count, std::string label) {
    // 20 bytes give 16, two whole frames.
    const std::size_t whole = count / PcmFormat::BYTES_PER_FRAME * PcmFormat::BYTES_PER_FRAME;
    return fromSamples(PcmFormat::toFloats(bytes, whole), std::move(label));
}

std::shared_ptr<Sound> Sound::fromSupplier(Supplier supplier, std::string label) {
    auto s = std::make_shared<Sound>();
    s->supplier_ = std::move(supplier);
    s->label_ = std::move(label);
    return s;
}

std::shared_ptr<SoundChannel> Sound::play(double startTime, int loops, const SoundTransform& transform) {
    // shared_from_this() needs a Sound already owned by a shared_ptr, as the three makers above
    // return.
    return SoundOutput::start(shared_from_this(), startTime, loops, transform);
}

double Sound::length() const { return double(frames()) * 1000.0 / PcmFormat::SAMPLE_RATE; }

} // namespace platform::audio
