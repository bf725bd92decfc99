// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/Microphone.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/Debug.h"
#include "platform/EventDispatcher.h"
#include "platform/Loop.h"
#include "platform/audio/CaptureDevices.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/Resampler.h"

namespace platform::audio {

namespace {

constexpr int STAND_IN_RATE = 44100;

struct Choice {
    Microphone::Source source = Microphone::Source::Device;
    std::shared_ptr<const std::vector<float>> heard = std::make_shared<std::vector<float>>();
};

Choice& choice() {
    static Choice c;
    return c;
}

int samplesPerSecond(int kHz) {
    switch (kHz) {
    case 5:
        return 5512;
    case 11:
        return 11025;
    case 22:
        return 22050;
    case 44:
        return 44100;
    default:
        // Zero and negative values fall back to 44100; 8 gives 8000.
        return kHz > 0 ? kHz * 1000 : 44100;
    }
}

} // namespace

struct Microphone::State : std::enable_shared_from_this<Microphone::State> {
    Source source = Source::None;
    Loop* loop = nullptr;
    int kHz = 8;
    double gain = 50, silence = 10;
    SampleHandler onSamples;
    ActivityHandler onActivity;
    bool started = false, closed = false;

    // The device: SDL's capture thread appends, the event thread takes.
    SDL_AudioDeviceID device = 0;
    bool sdlAudioStarted = false;
    std::mutex mutex;
    std::vector<float> pending;
    // True from the append that posts a drain until that drain takes the samples; guarded by the
    // mutex, like pending.
    bool drainPosted = false;

    // The stand-in: what it hears at the rate asked for, where it is in it, and the part of a
    // sample owed from the last frame.
    std::shared_ptr<const std::vector<float>> heard;
    std::vector<float> heardAtRate;
    std::size_t heardPos = 0;
    double credit = 0;
    FnKey frameKey{};

    void deliver(std::vector<float> samples) {
        if (closed || !onSamples || samples.empty()) return;
        // Gain 75 gives a factor of 1.5, so 0.8 becomes 1.2 and is clipped to 1; at 50 the samples
        // pass through unclipped.
        const double factor = std::clamp(gain, 0.0, 100.0) / 50.0;
        if (factor != 1.0)
            for (float& s : samples) s = float(std::clamp(double(s) * factor, -1.0, 1.0));
        auto bytes = PcmFormat::toBytes(samples);
        auto handler = onSamples; // the handler may close the microphone
        handler(bytes);
    }

    void report(bool active) {
        if (closed || !onActivity) return;
        auto handler = onActivity;
        handler(active);
    }

    // Swaps the buffer out and clears the flag under one lock, so samples arriving later post a
    // new drain. The handler runs after the lock is released, because it may call close(), which
    // takes the same mutex.
    void drain() {
        std::vector<float> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(pending);
            drainPosted = false;
        }
        deliver(std::move(taken));
    }

    void onFrame() {
        if (closed) return;
        const double fps = loop->frameRate() > 0 ? loop->frameRate() : 60;
        // Carries the fraction over so blocks keep the average rate: 11 kHz at 60 frames a second
        // owes 183.75 samples each time, giving blocks of 183, 184, 184 and 184, 735 in all.
        credit += samplesPerSecond(kHz) / fps;
        const auto count = std::size_t(std::floor(credit));
        credit -= double(count);
        std::vector<float> block(count, 0.0f);
        if (!heardAtRate.empty()) {
            for (auto& s : block) {
                s = heardAtRate[heardPos];
                heardPos = (heardPos + 1) % heardAtRate.size();
            }
        }
        deliver(std::move(block));
    }
};

namespace {

// Runs on SDL's capture thread. len is in bytes, so 4096 bytes are 1024 mono floats. Only an
// append that finds no drain waiting posts one, which keeps a slow event thread from piling up
// posts.
void captureCallback(void* userdata, Uint8* stream, int len) {
    auto* s = static_cast<Microphone::State*>(userdata);
    const auto* samples = reinterpret_cast<const float*>(stream);
    const std::size_t count = std::size_t(len) / sizeof(float);
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->pending.insert(s->pending.end(), samples, samples + count);
        if (!s->drainPosted) s->drainPosted = post = true;
    }
    if (post) {
        std::weak_ptr<Microphone::State> weak = s->weak_from_this();
        s->loop->post([weak] {
            // Holding the State here keeps it alive through drain(), even if the handler drops the
            // last Microphone.
            if (auto state = weak.lock()) state->drain();
        });
    }
}

} // namespace

void Microphone::useDevice() {
    choice().source = Source::Device;
}

void Microphone::useStandIn(std::vector<float> heard) {
    choice().source = Source::StandIn;
    choice().heard = std::make_shared<const std::vector<float>>(std::move(heard));
}

void Microphone::useNone() {
    choice().source = Source::None;
}

Microphone::Source Microphone::source() {
    return choice().source;
}

bool Microphone::isSupported() {
    switch (choice().source) {
    case Source::Device:
        return CaptureDevices::first().has_value();
    case Source::StandIn:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<Microphone> Microphone::getMicrophone() {
    return getMicrophone(Loop::main());
}

std::shared_ptr<Microphone> Microphone::getMicrophone(Loop& loop) {
    if (choice().source == Source::None) return nullptr;
    if (choice().source == Source::Device && !isSupported()) return nullptr;
    return std::shared_ptr<Microphone>(new Microphone(choice().source, loop));
}

Microphone::Microphone(Source source, Loop& loop) : S(std::make_shared<State>()) {
    S->source = source;
    S->loop = &loop;
    S->heard = choice().heard;
    S->frameKey = fnKey(S.get(), "micFrame");
}

Microphone::~Microphone() {
    close();
}

void Microphone::setRate(int kHz) {
    S->kHz = kHz;
}
int Microphone::rate() const {
    return S->kHz;
}
void Microphone::setGain(double gain) {
    S->gain = gain;
}
double Microphone::gain() const {
    return S->gain;
}
void Microphone::setSilenceLevel(double level) {
    S->silence = level;
}
double Microphone::silenceLevel() const {
    return S->silence;
}
void Microphone::setSampleHandler(SampleHandler handler) {
    S->onSamples = std::move(handler);
}
void Microphone::setActivityHandler(ActivityHandler handler) {
    S->onActivity = std::move(handler);
}
bool Microphone::started() const {
    return S->started && !S->closed;
}

// Works once: a failed open still counts as started, so a second call does nothing, and trying
// again takes a new Microphone.
void Microphone::start() {
    if (S->started || S->closed) return;
    S->started = true;
    std::weak_ptr<State> weak = S;
    bool active = true;
    if (S->source == Source::Device) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            active = false;
            logLine(LogLevel::Warning, std::string("Cannot start SDL audio for the microphone: ") + SDL_GetError());
        } else {
            S->sdlAudioStarted = true;
            SDL_AudioSpec want{}, have{};
            want.freq = samplesPerSecond(S->kHz);
            want.format = AUDIO_F32SYS;
            want.channels = 1;
            want.samples = 1024;
            want.callback = captureCallback;
            // A bare pointer is enough because close(), which the destructor also calls, shuts the
            // device before the Microphone gives up its State.
            want.userdata = S.get();
            // SDL converts whatever the input gives into what is asked for.
            S->device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
            if (S->device) {
                // SDL opens devices paused; capture begins here.
                SDL_PauseAudioDevice(S->device, 0);
            } else {
                active = false;
                logLine(LogLevel::Warning, std::string("Cannot open the microphone: ") + SDL_GetError());
            }
        }
    } else {
        if (S->heard && !S->heard->empty()) {
            const int rate = samplesPerSecond(S->kHz);
            // Resampled once, at the rate set by now, so call setRate() before start().
            S->heardAtRate = rate == STAND_IN_RATE ? *S->heard : Resampler::resample(*S->heard, 1, STAND_IN_RATE, rate);
        }
        S->loop->addEventListener(Loop::ENTER_FRAME, Listener(S->frameKey, [weak](Event&) {
                                      if (auto state = weak.lock()) state->onFrame();
                                  }));
    }
    S->loop->post([weak, active] {
        if (auto state = weak.lock()) state->report(active);
    });
}

// The order matters. closed goes first so work already posted drops out in deliver() and report().
// The device closes before the mutex is taken, since SDL waits for a callback that may itself be
// waiting for that mutex.
void Microphone::close() {
    if (S->closed) return;
    S->closed = true;
    if (S->device) {
        SDL_CloseAudioDevice(S->device); // waits for the capture callback to return
        S->device = 0;
    }
    if (S->sdlAudioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        S->sdlAudioStarted = false;
    }
    if (S->source == Source::StandIn && S->started)
        S->loop->removeEventListener(Loop::ENTER_FRAME, Listener(S->frameKey, [](Event&) {}));
    // Lets go of whatever the handlers captured, which may include this Microphone.
    S->onSamples = nullptr;
    S->onActivity = nullptr;
    std::lock_guard<std::mutex> lock(S->mutex);
    S->pending.clear();
}

} // namespace platform::audio
