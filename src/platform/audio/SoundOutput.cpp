// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/SoundOutput.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <map>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Loop.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"

namespace platform::audio {

namespace {

// Runs the one mixer and the channels sounding on it, all held in a single static State. Samples
// are pulled by SDL's audio callback or, with the null output, by the loop's frame event. Each mix
// returns notices, which post() hands to the loop and deliver() turns into refills through
// supply() and into completions. An output must be open before start() gives a channel; otherwise
// it returns null. Closing raises the generation, which cuts off notices posted before.
struct State {
    SoundOutput::Kind kind = SoundOutput::Kind::None;
    SoundOutput::Mode mode = SoundOutput::Mode::Media;
    Loop* loop = nullptr;
    Mixer mixer;
    SDL_AudioDeviceID device = 0;
    bool sdlAudioStarted = false;
    std::atomic<std::uint64_t> generation{0};
    std::map<int, std::shared_ptr<SoundChannel>> playing;
    std::vector<SoundOutput::Played> record;
    double frameCredit = 0;
    // The destructor body runs before the members are destroyed, so the callback has ended by the
    // time the mixer goes.
    ~State() {
        if (device) SDL_CloseAudioDevice(device);
    }
};

State& state() {
    static State s;
    return s;
}

// One key for both open() and close(), so the listener that the first adds is the one the second
// takes off.
const FnKey& frameKey() {
    static const FnKey k = fnKey(&state(), "audioFrame");
    return k;
}

void deliver(std::uint64_t generation, const Mixer::Notices& notices);

// From any thread: hands what the mixer reported to the event thread.
void post(const Mixer::Notices& notices) {
    State& s = state();
    if (notices.empty() || !s.loop) return;
    // Read when posting, not when delivering: deliver() compares it with the current value to spot
    // notices from an output closed meanwhile.
    const std::uint64_t gen = s.generation.load();
    s.loop->post([gen, notices] { deliver(gen, notices); });
}

// Asks a supplied sound for samples until the stream holds enough or the sound has no more.
void supply(int id) {
    State& s = state();
    auto it = s.playing.find(id);
    if (it == s.playing.end()) {
        s.mixer.remove(id);
        return;
    }
    auto channel = it->second; // the sound may stop its own channel while supplying
    // The bound keeps a sound that hands over tiny pieces from holding the event thread without
    // end; has() turns false when the sound stops its own channel.
    for (int round = 0; round < 64 && s.mixer.has(id); ++round) {
        std::vector<std::uint8_t> bytes;
        try {
            channel->sound()->supplyFor(bytes, *channel);
        } catch (...) {
            // The same empty feed that a sound with no more samples leads to, made before the
            // error travels on.
            s.mixer.feed(id, nullptr, 0);
            throw; // the loop reports it
        }
        // Bytes beyond the last whole frame are dropped, so a supply shorter than one frame counts
        // as no more samples.
        const std::size_t frames = bytes.size() / PcmFormat::BYTES_PER_FRAME;
        auto floats = PcmFormat::toFloats(bytes.data(), frames * PcmFormat::BYTES_PER_FRAME);
        s.mixer.feed(id, floats.data(), frames);
        if (frames == 0 || s.mixer.buffered(id) >= Mixer::LOW_WATER) break;
    }
}

void deliver(std::uint64_t generation, const Mixer::Notices& notices) {
    State& s = state();
    if (generation != s.generation.load()) return;
    for (int id : notices.wanting) supply(id);
    for (int id : notices.finished) {
        auto it = s.playing.find(id);
        if (it == s.playing.end()) continue;
        auto channel = it->second;
        // Erased before completing: listeners may start or stop sounds and change the map, and
        // playingCount() no longer includes this one. The local pointer keeps the channel alive.
        s.playing.erase(it);
        channel->complete();
    }
}

void sdlCallback(void*, Uint8* stream, int len) {
    const std::size_t frames = std::size_t(len) / PcmFormat::BYTES_PER_FRAME;
    post(state().mixer.mix(reinterpret_cast<float*>(stream), frames));
}

void onFrame(Event&) {
    State& s = state();
    if (s.kind != SoundOutput::Kind::Null || !s.loop) return;
    const double fps = s.loop->frameRate() > 0 ? s.loop->frameRate() : 60;
    // The fraction carries over so no samples are lost in the long run: at 24 fps each frame earns
    // 1837.5, so 1837 frames are mixed, then 1838.
    s.frameCredit += PcmFormat::SAMPLE_RATE / fps;
    const double whole = std::floor(s.frameCredit);
    s.frameCredit -= whole;
    SoundOutput::consume(std::size_t(whole));
}

} // namespace

Status SoundOutput::open(Kind kind, Loop& loop) {
    // Makes reopening start from nothing, and lets Kind::None serve as a plain close.
    close();
    State& s = state();
    if (kind == Kind::None) return Status::success();
    s.loop = &loop;
    if (kind == Kind::Device) {
        if (!SDL_WasInit(SDL_INIT_AUDIO)) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                s.loop = nullptr;
                return Status::failure(std::string("Cannot start SDL audio: ") + SDL_GetError());
            }
            // Remembered so that close() shuts down the audio subsystem only if it was started
            // here.
            s.sdlAudioStarted = true;
        }
        SDL_AudioSpec want{}, have{};
        want.freq = PcmFormat::SAMPLE_RATE;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = sdlCallback;
        // No changes allowed: SDL converts to whatever the device takes.
        s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!s.device) {
            std::string err = std::string("Cannot open the sound output: ") + SDL_GetError();
            if (s.sdlAudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            s.sdlAudioStarted = false;
            s.loop = nullptr;
            return Status::failure(err);
        }
        s.kind = Kind::Device;
        // SDL opens devices paused; the callback starts with this call, when the loop it posts to
        // is already set.
        SDL_PauseAudioDevice(s.device, 0);
    } else {
        s.kind = Kind::Null;
        s.frameCredit = 0;
        loop.addEventListener(Loop::ENTER_FRAME, Listener(frameKey(), onFrame));
    }
    return Status::success();
}

SoundOutput::Kind SoundOutput::openBest(bool headless, Loop& loop) {
    if (!headless) {
        Status st = open(Kind::Device, loop);
        if (st) return Kind::Device;
        logLine(LogLevel::Warning, st.error() + "; sounds play silently");
    }
    open(Kind::Null, loop);
    return Kind::Null;
}

void SoundOutput::close() {
    State& s = state();
    // The device goes first, because its callback uses the loop and the mixer that are reset
    // below.
    if (s.device) {
        SDL_CloseAudioDevice(s.device); // waits for the callback to return
        s.device = 0;
    }
    if (s.sdlAudioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.sdlAudioStarted = false;
    }
    if (s.loop) s.loop->removeEventListener(Loop::ENTER_FRAME, Listener(frameKey(), onFrame));
    ++s.generation; // notices still on their way are dropped
    s.mixer.clear();
    auto channels = std::move(s.playing);
    s.playing.clear();
    for (auto& [id, ch] : channels) ch->detach();
    s.kind = Kind::None;
    s.loop = nullptr;
}

SoundOutput::Kind SoundOutput::kind() { return state().kind; }

void SoundOutput::setGlobalVolume(double volume) { state().mixer.setGlobalVolume(volume); }
double SoundOutput::globalVolume() { return state().mixer.globalVolume(); }
void SoundOutput::setMode(Mode mode) { state().mode = mode; }
SoundOutput::Mode SoundOutput::mode() { return state().mode; }

std::vector<float> SoundOutput::consume(std::size_t frames) {
    State& s = state();
    // With a device the callback does the mixing; mixing here as well would take samples away from
    // what is heard.
    if (s.kind != Kind::Null) return {};
    std::vector<float> out(frames * 2);
    post(s.mixer.mix(out.data(), frames));
    return out;
}

std::vector<SoundOutput::Played> SoundOutput::takePlayed() {
    auto r = std::move(state().record);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    state().record.clear();
    return r;
}

const std::vector<SoundOutput::Played>& SoundOutput::played() { return state().record; }

std::size_t SoundOutput::playingCount() { return state().playing.size(); }

std::shared_ptr<SoundChannel> SoundOutput::start(const std::shared_ptr<Sound>& sound, double startTime, int loops,
                                                 const SoundTransform& transform) {
    State& s = state();
    if (s.kind == Kind::None || !sound) return nullptr;
    int id;
    if (sound->isSupplied()) {
        id = s.mixer.addStream(transform);
    } else {
        // A negative, infinite or NaN start means the beginning. The time is in milliseconds: 500
        // becomes frame 22,050.
        const double start = std::isfinite(startTime) && startTime > 0 ? startTime : 0;
        id = s.mixer.addFixed(sound->samples(), std::size_t(start * PcmFormat::SAMPLE_RATE / 1000.0), loops,
                              transform);
    }
    auto channel = std::make_shared<SoundChannel>(id, sound, transform);
    // Must precede supply(), which removes from the mixer an id it does not find here.
    s.playing[id] = channel;
    if (s.record.size() >= MAX_RECORD) s.record.erase(s.record.begin());
    s.record.push_back({sound->label(), Clock::nowExact(), s.loop->frameCount(), sound->length(), transform.volume});
    // Fills the stream at once instead of waiting for the mixer to ask; the sound may already stop
    // its channel in this call.
    if (sound->isSupplied()) supply(id);
    return channel;
}

void SoundOutput::stop(int id) {
    State& s = state();
    s.mixer.remove(id);
    s.playing.erase(id);
}

std::size_t SoundOutput::playedFrames(int id) { return state().mixer.playedFrames(id); }

} // namespace platform::audio
