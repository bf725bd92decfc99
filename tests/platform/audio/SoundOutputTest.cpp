// SPDX-License-Identifier: GPL-3.0-or-later
// The mixer and the sound output: mixing, volumes, completion notices on the event
// thread, supplied sounds, the null output's pace and record, and the SDL device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <thread>

#include "platform/Loop.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/Sound.h"
#include "platform/audio/SoundChannel.h"
#include "platform/audio/SoundOutput.h"

using namespace platform;
using namespace platform::audio;

namespace {

// A stereo sound whose every frame is (l, r).
std::vector<float> constant(std::size_t frames, float l, float r) {
    // Frames are interleaved: the left sample of frame i sits at 2 * i and the right one at 2 * i
    // + 1, so constant(2, 0.1f, 0.2f) gives {0.1, 0.2, 0.1, 0.2}. The tests index mixed output the
    // same way.
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        s[2 * i] = l;
        s[2 * i + 1] = r;
    }
    return s;
}

// The tests keep no reference of their own to these samples, so whoever is handed the pointer has
// to hold it for as long as it plays.
std::shared_ptr<const std::vector<float>> shared(std::vector<float> v) {
    return std::make_shared<const std::vector<float>>(std::move(v));
}

// The output is reached through static calls, so its state outlasts a test. Each test therefore
// starts from a freshly opened null output, full volume and an empty record.
class NullOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        SoundOutput::setGlobalVolume(1);
        // Discards what earlier tests left in the record, since a test below counts its entries
        // exactly.
        SoundOutput::takePlayed();
    }
    // Runs before the fixture's members are destroyed, so the output lets go while the loop it was
    // opened with still exists.
    void TearDown() override { SoundOutput::close(); }
    Loop loop;
};

} // namespace

TEST(MixerTest, SumsVoicesWithVolumePanAndGlobalVolumeAndClips) {
    Mixer m;
    m.addFixed(shared(constant(100, 0.25f, 0.5f)), 0, 1, {});
    // At volume 0.5 this voice adds 0.0625 on the left and -0.125 on the right, so the first frame
    // is 0.3125 and 0.375.
    m.addFixed(shared(constant(50, 0.125f, -0.25f)), 0, 1, {0.5, 0});
    // 200 frames reach past the end of both voices, so a single mix covers both sounding, one
    // sounding and silence.
    std::vector<float> out(200 * 2);
    auto n = m.mix(out.data(), 200);
    EXPECT_FLOAT_EQ(out[0], 0.25f + 0.0625f);
    EXPECT_FLOAT_EQ(out[1], 0.5f - 0.125f);
    EXPECT_FLOAT_EQ(out[2 * 60], 0.25f); // the short one has ended
    EXPECT_FLOAT_EQ(out[2 * 150], 0.0f); // both have ended
    ASSERT_EQ(n.finished.size(), 2u);
    EXPECT_EQ(m.voiceCount(), 0u);

    // Pan right silences the left; global volume scales everything.
    int id = m.addFixed(shared(constant(10, 0.5f, 0.5f)), 0, 1, {1.0, 1.0});
    // Left is muted by the full right pan; right becomes 0.5 * 1.0 * 0.5 = 0.25.
    m.setGlobalVolume(0.5);
    m.mix(out.data(), 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    // Panning only weakens the far side. At -0.5 the left stays 0.5 * 0.5 = 0.25 and the right is
    // halved once more to 0.125.
    m.setTransform(id, {1.0, -0.5});
    m.mix(out.data(), 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.125f);
    m.setGlobalVolume(7); // clamped to 1
    EXPECT_EQ(m.globalVolume(), 1.0);
    // Only two of its ten frames have been mixed, so without this the voice would still add to the
    // clipping sums below.
    m.remove(id);

    // Loud voices together are clipped, not wrapped.
    m.addFixed(shared(constant(4, 0.8f, -0.8f)), 0, 1, {});
    m.addFixed(shared(constant(4, 0.8f, -0.8f)), 0, 1, {});
    m.mix(out.data(), 2);
    // The sums are 1.6 and -1.6. The volume is back at 1 after the clamp, so only clipping can
    // bring them to the limits.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
}

TEST(MixerTest, RepeatsFromTheStartFrameAndReportsTheEndOnce) {
    Mixer m;
    std::vector<float> ramp(8 * 2);
    // Frame i holds i / 8 on both sides, so a mixed value tells which frame it came from.
    for (int i = 0; i < 8; ++i) ramp[2 * i] = ramp[2 * i + 1] = float(i) / 8;
    int id = m.addFixed(shared(ramp), 6, 3, {}); // frames 6, 7 three times
    std::vector<float> out(10 * 2);
    auto n = m.mix(out.data(), 10);
    const float expected[] = {6, 7, 6, 7, 6, 7, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[2 * i], expected[i] / 8) << i;
    // Two frames played three times fill six of the ten, so the end falls inside this mix and is
    // reported by it; the next mix must not report it again.
    ASSERT_EQ(n.finished, std::vector<int>{id});
    EXPECT_TRUE(m.mix(out.data(), 10).finished.empty());
}

TEST(MixerTest, StreamsAskForMoreBelowTheLowWaterMarkAndEndWhenFedNothing) {
    Mixer m;
    int id = m.addStream({});
    std::vector<float> out(100 * 2);
    auto n = m.mix(out.data(), 100); // nothing buffered: silence and one request
    EXPECT_EQ(n.wanting, std::vector<int>{id});
    EXPECT_TRUE(m.mix(out.data(), 100).wanting.empty()); // not asked twice
    auto block = constant(Mixer::LOW_WATER + 50, 0.5f, 0.25f);
    // This answers the first request. 40 frames later LOW_WATER + 10 are left, which is still
    // enough; 20 more leave LOW_WATER - 10, and the stream asks again.
    m.feed(id, block.data(), Mixer::LOW_WATER + 50);
    n = m.mix(out.data(), 40);
    EXPECT_TRUE(n.wanting.empty());
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    n = m.mix(out.data(), 20); // now below the mark
    EXPECT_EQ(n.wanting, std::vector<int>{id});
    // Feeding zero frames marks the end of the stream, but what is already buffered must still be
    // played before the voice finishes.
    m.feed(id, nullptr, 0);
    std::vector<float> rest((Mixer::LOW_WATER + 100) * 2);
    n = m.mix(rest.data(), Mixer::LOW_WATER + 100);
    EXPECT_FLOAT_EQ(rest[2 * (Mixer::LOW_WATER - 11)], 0.25f * 2); // last frame: 8192-10 left
    EXPECT_FLOAT_EQ(rest[2 * (Mixer::LOW_WATER - 10)], 0.0f);
    EXPECT_EQ(n.finished, std::vector<int>{id});
}

TEST_F(NullOutputTest, CompletionComesOnceOnTheEventThreadAfterTheLastSample) {
    auto sound = Sound::fromSamples(constant(1000, 0.1f, 0.1f), "click");
    int calls = 0, events = 0;
    std::thread::id where;
    auto ch = sound->play();
    ASSERT_TRUE(ch);
    ch->onComplete([&] {
        ++calls;
        where = std::this_thread::get_id();
    });
    // The callback and the event listener are separate ways to learn of the end, and each must
    // fire exactly once.
    ch->addEventListener(SoundChannel::SOUND_COMPLETE, Listener([&](Event&) { ++events; }));
    SoundOutput::consume(600);
    loop.runPending();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(ch->playing());
    EXPECT_NEAR(ch->position(), 600 * 1000.0 / 44100, 1e-9);
    // 400 of the 1000 frames are left, so frame 399 of this block is the last one heard and the
    // rest is silence.
    auto mixed = SoundOutput::consume(600);
    EXPECT_FLOAT_EQ(mixed[2 * 399], 0.1f);
    EXPECT_FLOAT_EQ(mixed[2 * 400], 0.0f);
    EXPECT_EQ(calls, 0); // only delivered by the loop
    loop.runPending();
    // Consuming once more after the end shows that the completion is not sent a second time.
    SoundOutput::consume(600);
    loop.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_FALSE(ch->playing());
    EXPECT_TRUE(ch->completed());
    EXPECT_EQ(SoundOutput::playingCount(), 0u);
}

TEST_F(NullOutputTest, StoppedChannelsAndClosedOutputsNeverComplete) {
    auto sound = Sound::fromSamples(constant(100, 0.1f, 0.1f), "pop");
    int calls = 0;
    auto a = sound->play();
    auto b = sound->play(); // the same sound twice at once
    // The callbacks add 1, 10 and 100, so the total shows which of them ran: 10 means b alone.
    a->onComplete([&] { ++calls; });
    b->onComplete([&] { calls += 10; });
    a->stop();
    auto mixed = SoundOutput::consume(50);
    EXPECT_FLOAT_EQ(mixed[0], 0.1f); // only b sounds
    SoundOutput::consume(100);
    loop.runPending();
    EXPECT_EQ(calls, 10);

    // Here the end has been consumed but not yet delivered, so closing has to drop a notice that
    // is already pending.
    auto c = sound->play();
    c->onComplete([&] { calls += 100; });
    SoundOutput::consume(200); // its end is on the way to the loop...
    SoundOutput::close();      // ...when the output closes
    loop.runPending();
    EXPECT_EQ(calls, 10);
    EXPECT_FALSE(c->playing());
    EXPECT_FALSE(sound->play()); // no output, no channel
}

TEST_F(NullOutputTest, TheFrameNoticeConsumesOneSecondPerSixtyFrames) {
    loop.setHeadless(true);
    loop.setFrameRate(60);
    auto sound = Sound::fromSamples(constant(44100, 0.1f, 0.1f), "fanfare");
    bool done = false;
    // The test does not keep the channel, yet its completion must still arrive.
    sound->play()->onComplete([&] { done = true; });
    // A frame at 60 per second consumes 44100 / 60 = 735 sound frames. After 59 of them 43365 are
    // consumed, 735 short of the end.
    loop.stepFrames(59);
    EXPECT_FALSE(done);
    loop.stepFrames(2); // consumed in frame 60, delivered before frame 61
    EXPECT_TRUE(done);
    loop.setHeadless(false);
}

TEST_F(NullOutputTest, RecordListsEverySoundStartedByLabel) {
    auto click = Sound::fromSamples(constant(441, 0, 0), "click");
    auto word = Sound::fromSupplier([](std::vector<std::uint8_t>&) {}, "alligator");
    click->play();
    word->play();
    click->play(0, 0, {0.5, 0});
    // Sounds are listed when play() is called, in that order and with repeats kept; nothing has
    // been consumed here.
    const auto& rec = SoundOutput::played();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].label, "click");
    EXPECT_EQ(rec[1].label, "alligator");
    // 441 frames at 44100 per second last 10 ms. A supplied sound has no length known beforehand
    // and is listed with 0.
    EXPECT_DOUBLE_EQ(rec[0].lengthMs, 10.0);
    EXPECT_EQ(rec[1].lengthMs, 0.0);
    auto taken = SoundOutput::takePlayed();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_TRUE(SoundOutput::takePlayed().empty());
}

TEST_F(NullOutputTest, SuppliedSoundsAreAskedOnTheEventThreadUntilTheyGiveNothing) {
    // 3 requests of 4096 frames, then nothing: 12288 frames of a constant 0.5 / -0.5.
    int requests = 0;
    bool wrongThread = false;
    const auto me = std::this_thread::get_id();
    auto sound = Sound::fromSupplier([&](std::vector<std::uint8_t>& out) {
        if (std::this_thread::get_id() != me) wrongThread = true;
        // The fourth request returns without adding bytes, which is how a supplier says the sound
        // is over.
        if (requests++ >= 3) return;
        auto block = PcmFormat::toBytes(constant(4096, 0.5f, -0.5f));
        out.insert(out.end(), block.begin(), block.end());
    });
    int calls = 0;
    auto ch = sound->play();
    ch->onComplete([&] { ++calls; });
    // One block of 4096 frames is below the mark of 8192 and the second reaches it, so play() asks
    // twice before anything is consumed.
    EXPECT_EQ(requests, 2); // primed up to the low-water mark at once
    std::size_t heard = 0;
    // 12288 frames need 17 steps of 735; the limit of 40 makes a missing completion fail the test
    // instead of hanging it.
    for (int frame = 0; frame < 40 && !calls; ++frame) {
        auto mixed = SoundOutput::consume(735);
        for (std::size_t i = 0; i < mixed.size(); i += 2) {
            // Only frames with exactly this pair count, so silence is left out, while a lost or
            // repeated block would change the total.
            if (mixed[i] == 0.5f && mixed[i + 1] == -0.5f) ++heard;
        }
        loop.runPending();
    }
    EXPECT_EQ(heard, 3u * 4096);
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(wrongThread);
}

TEST(SdlOutputTest, DevicePlaysAndCompletesOnTheEventThread) {
    // SDL's silent driver unless the run names one: build machines have no sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Loop loop;
    Status st = SoundOutput::open(SoundOutput::Kind::Device, loop);
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(SoundOutput::kind(), SoundOutput::Kind::Device);
    auto sound = Sound::fromSamples(constant(4410, 0.1f, 0.1f), "beep"); // 0.1 s
    int calls = 0;
    std::thread::id where;
    sound->play()->onComplete([&] {
        ++calls;
        where = std::this_thread::get_id();
    });
    // The device runs in real time, so the test has to wait. Five seconds is ample for a 0.1 s
    // sound, and a completion that never comes ends in a failure, not a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!calls && std::chrono::steady_clock::now() < until) {
        // The callback is expected to run inside this call, on this thread, which is why calls and
        // where need no locking.
        loop.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    // The loop is a local of this test, so the output is closed before the loop goes out of scope.
    SoundOutput::close();
    EXPECT_EQ(SoundOutput::kind(), SoundOutput::Kind::None);
}
