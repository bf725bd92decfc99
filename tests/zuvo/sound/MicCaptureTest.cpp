// SPDX-License-Identifier: GPL-3.0-or-later
// MicCapture over the stand-in microphone, which hears a known ramp at the loop's frame
// pace: the lead-in, the stereo copy, refusals before the microphone is active, and opening
// and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/PcmFormat.h"
#include "zuvo/sound/DynamicSound.h"
#include "zuvo/sound/MicCapture.h"

using platform::Loop;
using platform::audio::Microphone;
using platform::audio::PcmFormat;
using zuvo::MicCapture;

namespace {

// Sample i of what the microphone hears is i / 2^20: every sample is told apart.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> s(n);
    // Each value is a multiple of 2^-20 below 1 (the fixture's last is 399999 / 2^20, about 0.38),
    // so a float holds it exactly and the tests can compare without a tolerance.
    for (std::size_t i = 0; i < n; ++i) s[i] = float(i) / float(1 << 20);
    return s;
}

// Time moves only through frames(): the clock is manual, and at 60 frames a second the microphone
// delivers 735 samples a frame, 44,100 a second. MicCapture keeps its state in statics, so
// TearDown closes it, or an open microphone would carry over into the next test of the process.
class MicCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setManual(true);
        loop().setHeadless(true);
        loop().setFrameRate(60);
        Microphone::useStandIn(ramp(400000));
    }
    void TearDown() override {
        MicCapture::cleanup();
        Microphone::useDevice();
    }
    static Loop& loop() { return Loop::main(); }
    static void frames(int n) { loop().stepFrames(n); }
};

TEST_F(MicCaptureTest, TwoSecondsWithALeadInBecomeStereoWithoutTheLeadIn) {
    int ready = 0;
    ASSERT_TRUE(MicCapture::init([&] { ++ready; }));
    EXPECT_FALSE(MicCapture::Active) << "active only once the microphone says so";
    frames(1);
    ASSERT_EQ(ready, 1);
    ASSERT_TRUE(MicCapture::Active);

    MicCapture::startRecording(0.3);
    ASSERT_TRUE(MicCapture::SoundData);
    EXPECT_EQ(MicCapture::SoundData->length(), 352800u) << "two seconds set aside";
    frames(120); // 735 samples a frame: 88,200 samples
    // 88,200 mono samples of 4 bytes are 352,800 bytes, exactly the space set aside. The lead-in
    // is still counted here; it is missing only from the sound that stopRecording returns.
    ASSERT_EQ(MicCapture::SoundData->position(), 88200u * 4);
    auto sound = MicCapture::stopRecording();
    ASSERT_TRUE(sound);
    EXPECT_FALSE(MicCapture::SoundData);
    const auto& data = sound->getData();
    // The 0.3 s lead-in is 13,230 samples, which leaves 88,200 - 13,230 = 74,970. Each is written
    // twice, for left and right, at 4 bytes: 74,970 * 2 * 4 = 599,760.
    ASSERT_EQ(data->length(), 599760u);
    const auto floats = PcmFormat::toFloats(data->data(), data->length());
    ASSERT_EQ(floats.size() / 2, 74970u);
    // The check is relative to the first kept sample, so it does not depend on where in the ramp
    // the recording began. The sums below stay exact because both parts are multiples of 2^-20.
    const float first = floats[0];
    for (std::size_t i = 0; i < floats.size() / 2; ++i) {
        ASSERT_EQ(floats[2 * i], floats[2 * i + 1]) << "left and right at frame " << i;
        ASSERT_EQ(floats[2 * i], first + float(i) / float(1 << 20)) << "in order, none lost, at frame " << i;
    }
    // A second recording on the same microphone starts empty.
    MicCapture::startRecording(0);
    frames(2);
    auto second = MicCapture::stopRecording();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getData()->length(), 2u * 735 * 2 * 4);
}

TEST_F(MicCaptureTest, NothingIsRecordedBeforeTheMicrophoneIsActiveOrWithinTheLeadIn) {
    int ready = 0;
    ASSERT_TRUE(MicCapture::init([&] { ++ready; }));
    // The refused call is dropped, not queued: the microphone becomes active during the ten frames
    // below, yet stopRecording has nothing to return.
    MicCapture::startRecording(0.3); // not active yet
    EXPECT_FALSE(MicCapture::SoundData);
    frames(10);
    EXPECT_FALSE(MicCapture::stopRecording());

    MicCapture::startRecording(0.3);
    EXPECT_FALSE(MicCapture::stopRecording()) << "nothing heard yet";
    MicCapture::startRecording(0.3);
    frames(18); // 13,230 samples: exactly the lead-in
    // When the lead-in uses up every sample the result is null, not a sound of length zero.
    EXPECT_FALSE(MicCapture::stopRecording());
    MicCapture::startRecording(0.3);
    frames(19);
    auto sound = MicCapture::stopRecording();
    ASSERT_TRUE(sound);
    // 19 * 735 - 13,230 = 735, so nothing of the 18-frame attempt before was carried over.
    EXPECT_EQ(sound->getData()->length(), 735u * 2 * 4) << "one frame's samples past the lead-in";

    MicCapture::startRecording(0);
    // With no lead-in these three frames would make a sound, so the null below is due to cleanup.
    frames(3);
    MicCapture::cleanup();
    EXPECT_FALSE(MicCapture::Active);
    EXPECT_FALSE(MicCapture::stopRecording()) << "closing drops the recording in progress";
    EXPECT_EQ(ready, 1);
}

TEST_F(MicCaptureTest, OpeningAndClosing) {
    // No microphone: false, and the caller's function never comes.
    Microphone::useNone();
    int ready = 0;
    EXPECT_FALSE(MicCapture::init([&] { ++ready; }));
    frames(3);
    EXPECT_EQ(ready, 0);
    EXPECT_FALSE(MicCapture::Mic);

    // Without a function the microphone closes again once it is active.
    Microphone::useStandIn({});
    ASSERT_TRUE(MicCapture::init());
    ASSERT_TRUE(MicCapture::Mic);
    frames(1);
    EXPECT_FALSE(MicCapture::Mic);
    EXPECT_FALSE(MicCapture::Active);

    // An active microphone answers at once; a closed one never reports.
    ASSERT_TRUE(MicCapture::init([&] { ++ready; }));
    frames(1);
    ASSERT_EQ(ready, 1);
    EXPECT_EQ(MicCapture::Mic->rate(), 44);
    EXPECT_EQ(MicCapture::Mic->gain(), 50);
    EXPECT_EQ(MicCapture::Mic->silenceLevel(), 0);
    // No frame runs before the next check: with the microphone already active, init calls the
    // function before it returns.
    ASSERT_TRUE(MicCapture::init([&] { ++ready; }));
    EXPECT_EQ(ready, 2);
    MicCapture::cleanup();
    // A late call would turn the 2 into 12, which the frames after cleanup give it the chance to
    // do.
    ASSERT_TRUE(MicCapture::init([&] { ready += 10; }));
    MicCapture::cleanup();
    frames(3);
    EXPECT_EQ(ready, 2);

    // The stand-in hears silence when it is given nothing.
    ASSERT_TRUE(MicCapture::init([] {}));
    frames(1);
    MicCapture::startRecording();
    frames(30);
    auto sound = MicCapture::stopRecording();
    ASSERT_TRUE(sound);
    for (float f : PcmFormat::toFloats(sound->getData()->data(), sound->getData()->length())) ASSERT_EQ(f, 0.0f);
}

TEST(MicLevel, TheMeterReadsABlocksLoudnessOnSixtyDecibels) {
    auto block = [](float amplitude, bool square) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < 1024; ++i) {
            // 1024 samples hold 16 whole periods of 64, so the sine's root mean square is
            // amplitude / sqrt(2). The square wave's is the amplitude itself.
            float v = square ? (i % 2 ? amplitude : -amplitude) : amplitude * float(std::sin(i * 2 * M_PI / 64));
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            // The shifts run 24, 16, 8, 0, so each float is laid out with its highest byte first.
            for (int k = 3; k >= 0; --k) out.push_back(std::uint8_t(bits >> (8 * k)));
        }
        return out;
    };
    struct Case {
        float amplitude;
        bool square;
        // The expected level is (dB + 60) / 60: an amplitude of 0.1 is -20 dB and gives 40 / 60,
        // and the half-scale sine is about -9 dB and gives about 0.85.
        double level;
    } cases[] = {
        {0, true, 0},            // silence
        {1, true, 1},            // full scale
        {0.1f, true, 40.0 / 60}, // -20 dB
        {0.001f, true, 0},       // -60 dB: the bottom of the scale
        {0.5f, false, (20 * std::log10(0.5 / std::sqrt(2)) + 60) / 60},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MicCapture::levelOf(block(c.amplitude, c.square)), c.level, 1e-3) << c.amplitude << c.square;
    EXPECT_EQ(MicCapture::levelOf({}), 0);
    EXPECT_EQ(MicCapture::levelOf({1, 2, 3}), 0) << "less than a sample";
}

TEST_F(MicCaptureTest, KeptSecondsCountOnlyWhatFollowsTheLeadIn) {
    ASSERT_TRUE(MicCapture::init([] {}));
    frames(2);
    ASSERT_TRUE(MicCapture::Active);
    EXPECT_EQ(MicCapture::keptSeconds(), 0) << "not recording";
    MicCapture::startRecording(0.3);
    frames(12); // 0.2 s heard
    // 0.2 s less the 0.3 s lead-in would be negative; the count stays at 0 until the lead-in has
    // passed.
    EXPECT_EQ(MicCapture::keptSeconds(), 0);
    frames(30); // 0.7 s heard
    EXPECT_NEAR(MicCapture::keptSeconds(), 0.4, 1.0 / 60);
    auto sound = MicCapture::stopRecording();
    ASSERT_TRUE(sound);
    EXPECT_EQ(MicCapture::keptSeconds(), 0);
}

} // namespace
