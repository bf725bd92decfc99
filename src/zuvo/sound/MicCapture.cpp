// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/sound/MicCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/Microphone.h"
#include "zuvo/sound/DynamicSound.h"

namespace zuvo {

using platform::audio::Microphone;

// Opens one shared microphone and copies its blocks into a buffer between a start and a stop. All
// state is static: init() installs the handlers, onActivity() sets the Active flag that
// startRecording() needs, and onSamples() keeps a block only while SoundData exists.
// stopRecording() cuts the lead-in off the front and doubles the mono samples to stereo.
bool MicCapture::isSupported() {
    return Microphone::isSupported();
}

bool MicCapture::init(std::function<void()> onReady) {
    if (!Microphone::isSupported()) return false;
    if (Mic && Active) {
        if (onReady) onReady();
        return true;
    }
    // A microphone still opening is opened afresh for this caller.
    if (Mic) Mic->close();
    Active = false;
    Mic = Microphone::getMicrophone();
    if (!Mic) return false;
    Mic->setRate(RATE);
    Mic->setGain(GAIN);
    Mic->setSilenceLevel(SILENCE_LEVEL);
    OnReady = std::move(onReady);
    Mic->setSampleHandler(&MicCapture::onSamples);
    Mic->setActivityHandler(&MicCapture::onActivity);
    SoundData = nullptr;
    Mic->start();
    return true;
}

void MicCapture::onActivity(bool active) {
    if (!Mic) return;
    Active = active;
    Mic->setActivityHandler(nullptr); // only the first report counts
    if (!active) return;
    // Moved out before the call, because the callback may itself call init() or cleanup(), which
    // assign OnReady.
    auto ready = std::move(OnReady);
    OnReady = nullptr;
    if (ready)
        ready();
    else
        cleanup();
}

void MicCapture::onSamples(const std::vector<std::uint8_t>& block) {
    if (!SoundData || block.empty()) return;
    SoundData->writeBytes(block.data(), block.size());
    Level = levelOf(block);
}

double MicCapture::levelOf(const std::vector<std::uint8_t>& block) {
    const std::size_t n = block.size() / BYTES_PER_SAMPLE;
    if (n == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* b = block.data() + i * BYTES_PER_SAMPLE;
        const std::uint32_t bits =
            std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // A sample that is NaN or infinite adds nothing to the sum but still counts in n.
        if (std::isfinite(v)) sum += double(v) * double(v);
    }
    const double rms = std::sqrt(sum / double(n));
    // The logarithm of 0 is minus infinity, so silence leaves here. An RMS of 0.1 is -20 dB, which
    // gives 40 / 60, about 0.67.
    if (!(rms > 0)) return 0;
    // -60 dB (a quiet room) is empty, 0 dB (full scale) full.
    return std::clamp((20 * std::log10(rms) + 60) / 60, 0.0, 1.0);
}

double MicCapture::keptSeconds() {
    if (!SoundData) return 0;
    // 352,800 bytes written are 2 s; with a lead-in of 0.3 s, 1.7 s remain.
    const double recorded = double(SoundData->position()) / double(SAMPLE_RATE * BYTES_PER_SAMPLE);
    return std::max(0.0, recorded - LeadIn);
}

void MicCapture::cleanup() {
    OnReady = nullptr;
    if (Mic) {
        Mic->close();
        Mic = nullptr;
    }
    SoundData = nullptr;
    Active = false;
    Level = 0;
}

void MicCapture::startRecording(double leadInTime) {
    if (!Active) return;
    LeadIn = leadInTime > 0 ? leadInTime : 0;
    Level = 0;
    SoundData = std::make_shared<ByteArray>();
    // The length is set ahead of the data, so the position, not the length, tells how much was
    // recorded.
    SoundData->setLength(PRESET_BYTES);
    SoundData->setPosition(0);
}

std::shared_ptr<DynamicSound> MicCapture::stopRecording() {
    if (!SoundData) return nullptr;
    // With SoundData null, onSamples() ignores blocks that still arrive.
    auto data = std::move(SoundData);
    SoundData = nullptr;
    const std::size_t e = data->position();
    // The lead-in in bytes, its fraction cut (0.3 s is 52,920 bytes, however 0.3 rounds), on
    // a sample boundary.
    std::size_t s = std::size_t(LeadIn * double(SAMPLE_RATE * BYTES_PER_SAMPLE) + 1e-6);
    s -= s % BYTES_PER_SAMPLE;
    if (e == 0 || s >= e) return nullptr;
    // Cuts a partial sample off the end: with s = 52,920 and e = 52,930, end is 52,928.
    const std::size_t end = s + (e - s) / BYTES_PER_SAMPLE * BYTES_PER_SAMPLE;
    std::vector<std::uint8_t> stereo((end - s) * 2);
    const std::uint8_t* src = data->data();
    std::uint8_t* out = stereo.data();
    for (std::size_t i = s; i < end; i += BYTES_PER_SAMPLE) {
        for (int channel = 0; channel < 2; ++channel) {
            std::copy(src + i, src + i + BYTES_PER_SAMPLE, out);
            out += BYTES_PER_SAMPLE;
        }
    }
    return DynamicSound::create(std::make_shared<ByteArray>(std::move(stereo)));
}

} // namespace zuvo
