// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {
// Sums the playing voices into one stereo block at a time. Each voice gets a new id; the other
// methods add, feed and alter voices by id, and mix() walks them all under the same lock, scaling
// each by its volume, its pan and the global volume. A stream that runs low is listed once as
// wanting until feed() answers, and a voice that reaches its end is erased and listed as finished.
// An id may therefore name a voice already gone, which the lookups treat as nothing to do or zero.
void gains(const SoundTransform& t, double global, float& l, float& r) {
    // An infinite or NaN volume counts as 0, silence, since clamp cannot put NaN in range.
    const double v = std::clamp(std::isfinite(t.volume) ? t.volume : 0.0, 0.0, 1.0) * global;
    const double pan = std::clamp(std::isfinite(t.pan) ? t.pan : 0.0, -1.0, 1.0);
    // Pan only turns down the far side: 0.5 leaves the right at full v and halves the left, and 0
    // leaves both at full.
    l = float(v * (pan > 0 ? 1 - pan : 1.0));
    r = float(v * (pan < 0 ? 1 + pan : 1.0));
}
} // namespace

int Mixer::addFixed(std::shared_ptr<const std::vector<float>> samples, std::size_t startFrame, int times,
                    const SoundTransform& transform) {
    std::lock_guard<std::mutex> g(mutex_);
    Voice v;
    const std::size_t frames = samples ? samples->size() / 2 : 0;
    v.samples = std::move(samples);
    // A start past the end is held at the end, so the voice plays nothing and mix() finishes it
    // without a sample.
    v.startFrame = v.pos = std::min(startFrame, frames);
    v.timesLeft = std::max(1, times);
    v.transform = transform;
    const int id = nextId_++;
    voices_.emplace(id, std::move(v));
    return id;
}

int Mixer::addStream(const SoundTransform& transform) {
    std::lock_guard<std::mutex> g(mutex_);
    Voice v;
    v.stream = true;
    v.transform = transform;
    const int id = nextId_++;
    voices_.emplace(id, std::move(v));
    return id;
}

void Mixer::feed(int id, const float* stereo, std::size_t frames) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = voices_.find(id);
    if (it == voices_.end() || !it->second.stream) return;
    Voice& v = it->second;
    v.requested = false;
    if (frames == 0) {
        v.ended = true;
        return;
    }
    // Drop what was played before growing the buffer.
    if (v.bufferPos) {
        v.buffer.erase(v.buffer.begin(), v.buffer.begin() + std::ptrdiff_t(v.bufferPos * 2));
        v.bufferPos = 0;
    }
    v.buffer.insert(v.buffer.end(), stereo, stereo + frames * 2);
}

std::size_t Mixer::buffered(int id) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = voices_.find(id);
    if (it == voices_.end()) return 0;
    return it->second.buffer.size() / 2 - it->second.bufferPos;
}

bool Mixer::remove(int id) {
    std::lock_guard<std::mutex> g(mutex_);
    return voices_.erase(id) != 0;
}

void Mixer::clear() {
    std::lock_guard<std::mutex> g(mutex_);
    voices_.clear();
}

bool Mixer::has(int id) const {
    std::lock_guard<std::mutex> g(mutex_);
    return voices_.count(id) != 0;
}

std::size_t Mixer::voiceCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return voices_.size();
}

void Mixer::setTransform(int id, const SoundTransform& transform) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = voices_.find(id);
    if (it != voices_.end()) it->second.transform = transform;
}

std::size_t Mixer::playedFrames(int id) const {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = voices_.find(id);
    return it == voices_.end() ? 0 : it->second.played;
}

void Mixer::setGlobalVolume(double volume) {
    std::lock_guard<std::mutex> g(mutex_);
    // Unlike a voice's volume, a value that is not finite here means full volume.
    globalVolume_ = std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0);
}

double Mixer::globalVolume() const {
    std::lock_guard<std::mutex> g(mutex_);
    return globalVolume_;
}

Mixer::Notices Mixer::mix(float* out, std::size_t frames) {
    std::fill(out, out + frames * 2, 0.0f);
    Notices notices;
    std::lock_guard<std::mutex> g(mutex_);
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        float gl, gr;
        gains(v.transform, globalVolume_, gl, gr);
        bool done = false;
        std::size_t i = 0;
        if (v.stream) {
            const std::size_t avail = v.buffer.size() / 2 - v.bufferPos;
            const std::size_t n = std::min(avail, frames);
            const float* src = v.buffer.data() + v.bufferPos * 2;
            for (; i < n; ++i) {
                out[2 * i] += src[2 * i] * gl;
                out[2 * i + 1] += src[2 * i + 1] * gr;
            }
            v.bufferPos += n;
            v.played += n;
            // With 10000 frames buffered and blocks of 1024, the first leaves 8976 and asks for
            // nothing; the second leaves 7952, under LOW_WATER, and asks. A stream that runs dry
            // before it has ended stays, silent, until fed.
            const std::size_t left = avail - n;
            if (v.ended && left == 0) done = true;
            else if (!v.ended && !v.requested && left < LOW_WATER) {
                v.requested = true;
                notices.wanting.push_back(it->first);
            }
        } else {
            const std::size_t total = v.samples ? v.samples->size() / 2 : 0;
            const float* src = v.samples ? v.samples->data() : nullptr;
            while (i < frames) {
                // Wraps inside the block, so repeats join without a gap. A 100-frame sound from
                // frame 40, twice, in a 512-frame block: 60 frames, back to 40, 60 more, then
                // timesLeft reaches 0 with 120 frames written.
                if (v.pos >= total) {
                    if (--v.timesLeft <= 0) {
                        done = true;
                        break;
                    }
                    v.pos = v.startFrame;
                    v.played = 0;
                    if (v.pos >= total) { // nothing to repeat
                        done = true;
                        break;
                    }
                }
                const std::size_t n = std::min(frames - i, total - v.pos);
                const float* s = src + v.pos * 2;
                float* o = out + i * 2;
                for (std::size_t k = 0; k < n; ++k) {
                    o[2 * k] += s[2 * k] * gl;
                    o[2 * k + 1] += s[2 * k + 1] * gr;
                }
                v.pos += n;
                v.played += n;
                i += n;
            }
            // Finishes a last pass that ended exactly with the block now, rather than in the next
            // mix().
            if (!done && v.pos >= total && v.timesLeft <= 1) done = true;
        }
        if (done) {
            notices.finished.push_back(it->first);
            it = voices_.erase(it);
        } else {
            ++it;
        }
    }
    // Clips only after every voice is in: 0.8 + 0.7 - 0.6 gives 0.9, where clipping on the way
    // would give 0.4.
    for (std::size_t k = 0; k < frames * 2; ++k) {
        float s = out[k];
        out[k] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    }
    return notices;
}

} // namespace platform::audio
