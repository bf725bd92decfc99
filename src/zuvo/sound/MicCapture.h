// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records a short spoken word from the device's microphone into memory. One microphone for
// the whole app: init opens it and reports when it is active, startRecording keeps what it
// hears from then on (the first leadInTime seconds are dropped when the recording ends, so
// the tail of the beep before it is not kept), stopRecording hands the recording back as a
// playable stereo sound, cleanup closes the microphone.
//
//   MicCapture::init([] { MicCapture::startRecording(0.3); });
//   auto sound = MicCapture::stopRecording();   // none when nothing usable was recorded
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zuvo/ByteArray.h"

namespace platform::audio {
class Microphone;
}

namespace zuvo {

class DynamicSound;

class MicCapture {
public:
    static constexpr int RATE = 44;            // kHz: 44,100 samples a second
    static constexpr double GAIN = 50;         // on the platform's scale of 0 to 100
    static constexpr double SILENCE_LEVEL = 0; // active as soon as it runs
    static constexpr std::size_t SAMPLE_RATE = 44100;
    static constexpr std::size_t BYTES_PER_SAMPLE = 4;
    static constexpr std::size_t PRESET_BYTES = 2 * SAMPLE_RATE * BYTES_PER_SAMPLE; // 2 s of mono

    static inline std::shared_ptr<platform::audio::Microphone> Mic;
    static inline std::shared_ptr<ByteArray> SoundData; // mono samples of the recording in progress
    static inline bool Active = false;
    static inline double LeadIn = 0;
    // How loud the last block heard while recording was: its RMS on a 60 dB scale, 0 to 1.
    static inline double Level = 0;

    // Opens the microphone. False (and onReady never comes) when the device has none;
    // otherwise true, and onReady runs once the microphone is active (at once when it
    // already is). Without onReady the microphone is closed again once it is active.
    static bool init(std::function<void()> onReady = nullptr);
    // Whether the device has a microphone to open at all.
    static bool isSupported();
    // Closes the microphone and drops any recording in progress.
    static void cleanup();
    // cleanup(), and the lead-in back to none.
    static void reset() {
        cleanup();
        LeadIn = 0;
        Level = 0;
    }
    // Starts keeping what the microphone hears; nothing unless it is active.
    static void startRecording(double leadInTime = 0);
    // Ends the recording: the samples after the lead-in, each written for left and right.
    static std::shared_ptr<DynamicSound> stopRecording();
    // Seconds of the recording in progress that will be kept: what came after the lead-in.
    // 0 before the lead-in has passed (and when not recording).
    static double keptSeconds();
    // The level meter's value for a block of samples (big-endian float32).
    static double levelOf(const std::vector<std::uint8_t>& block);

    MicCapture() = delete;

private:
    static void onSamples(const std::vector<std::uint8_t>& block);
    static void onActivity(bool active);
    static inline std::function<void()> OnReady;
};

} // namespace zuvo
