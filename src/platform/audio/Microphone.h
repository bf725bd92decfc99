// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device's microphone: one channel of samples at the rate asked for, handed to the app
// on the event thread in blocks as they come (big-endian float32, the app's sample format),
// and one activity report once it has started (active, or not when it could not open).
//
// Where microphones come from is chosen once at start-up: the machine's default input
// through SDL2's audio capture, a stand-in that hears a given sound over and over (silence
// when it is empty) at the loop's frame pace, which is what headless runs and tests use, or
// none at all.
//
//   auto mic = Microphone::getMicrophone();          // none without a microphone
//   mic->setSampleHandler([](const std::vector<std::uint8_t>& block) { ... });
//   mic->setActivityHandler([](bool active) { ... });
//   mic->start();
//   mic->close();                                    // no handler is called after this
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Loop;
}

namespace platform::audio {

class Microphone {
public:
    using SampleHandler = std::function<void(const std::vector<std::uint8_t>& block)>;
    using ActivityHandler = std::function<void(bool active)>;
    enum class Source { Device, StandIn, None };

    // The machine's default input (the start-up default).
    static void useDevice();
    // A stand-in hearing `heard` (mono floats at 44.1 kHz), fed on the loop's frame notice.
    static void useStandIn(std::vector<float> heard);
    static void useNone();
    static Source source();
    // Whether getMicrophone can give one (for the device: whether SDL sees an input).
    static bool isSupported();
    // A new microphone over the chosen source, not started yet; none when there is none.
    static std::shared_ptr<Microphone> getMicrophone(Loop& loop);
    static std::shared_ptr<Microphone> getMicrophone();

    ~Microphone();
    Microphone(const Microphone&) = delete;
    Microphone& operator=(const Microphone&) = delete;

    // kHz as the platforms name their rates: 44 is 44,100 samples a second, 22 is 22,050,
    // 11 is 11,025, 8, 16 and 48 are what they say.
    void setRate(int kHz);
    int rate() const;
    // 0 to 100; 50 leaves the samples as they are, 100 doubles them (clipped to [-1, 1]).
    void setGain(double gain);
    double gain() const;
    // The level below which the input counts as silent; 0 (none) is all this app uses: the
    // microphone reports itself active as soon as it runs.
    void setSilenceLevel(double level);
    double silenceLevel() const;

    void setSampleHandler(SampleHandler handler);
    void setActivityHandler(ActivityHandler handler);

    // Opens the input; the activity report follows on the event thread.
    void start();
    // Closes the input; nothing is reported afterwards.
    void close();
    bool started() const;

    struct State;

private:
    Microphone(Source source, Loop& loop);
    std::shared_ptr<State> S;
};

} // namespace platform::audio
