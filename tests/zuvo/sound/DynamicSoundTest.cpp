// SPDX-License-Identifier: GPL-3.0-or-later
// DynamicSound's requests and refusals, and SoundManager's volume and plays, over the
// null sound output.
#include <gtest/gtest.h>

#include "platform/Loop.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/Console.h"
#include "zuvo/sound/DynamicSound.h"
#include "zuvo/sound/SoundManager.h"

using namespace platform;
using namespace platform::audio;
using zuvo::ByteArray;
using zuvo::DynamicSound;
using zuvo::SoundManager;

namespace {

// PCM of `frames` frames; frame i holds (i + 1, -(i + 1)) / 2^20, so every frame is told apart.
std::shared_ptr<ByteArray> numbered(std::size_t frames) {
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        s[2 * i] = float(i + 1) / float(1 << 20);
        s[2 * i + 1] = -s[2 * i];
    }
    return std::make_shared<ByteArray>(PcmFormat::toBytes(s));
}

// Records the size of every answer to a request.
class CountingSound : public DynamicSound {
public:
    using DynamicSound::DynamicSound;
    void supplySamples(std::vector<std::uint8_t>& out) override {
        const std::size_t before = out.size();
        DynamicSound::supplySamples(out);
        Sizes.push_back(out.size() - before);
    }
    std::vector<std::size_t> Sizes;
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, Loop::main()));
        SoundOutput::takePlayed();
        zuvo::Console::DebugOutput = [](const std::string&) {};
        zuvo::Console::LogHook = [this](int level, const std::string& t) {
            if (level == 2) errors.push_back(t);
        };
    }
    void TearDown() override {
        SoundOutput::close();
        SoundManager::init();
        SoundManager::Resources = nullptr;
        zuvo::Console::DebugOutput = nullptr;
        zuvo::Console::LogHook = nullptr;
    }
    // Plays until the channel completes; returns the frames heard, in order.
    std::vector<float> playOut(int maxFrames = 200) {
        std::vector<float> heard;
        for (int f = 0; f < maxFrames && SoundOutput::playingCount(); ++f) {
            auto m = SoundOutput::consume(735);
            heard.insert(heard.end(), m.begin(), m.end());
            Loop::main().runPending();
        }
        return heard;
    }
    std::vector<std::string> errors;
};

} // namespace

TEST_F(SoundTest, RequestsAreAtMost32768BytesAndPlaybackEndsWithTheData) {
    auto data = numbered(12500); // 100000 bytes
    auto sound = std::make_shared<CountingSound>(data, "7");
    int done = 0;
    auto ch = sound->play();
    ASSERT_TRUE(ch);
    ch->onComplete([&] { ++done; });
    auto heard = playOut();
    EXPECT_EQ(sound->Sizes, (std::vector<std::size_t>{32768, 32768, 32768, 1696, 0}));
    EXPECT_EQ(done, 1);
    // Every frame exactly once, in order, then silence.
    std::size_t i = 0;
    for (; i < 12500; ++i) ASSERT_FLOAT_EQ(heard[2 * i], float(i + 1) / float(1 << 20)) << i;
    EXPECT_EQ(heard[2 * i], 0.0f);
    EXPECT_EQ(sound->getData(), data);
    EXPECT_EQ(SoundOutput::takePlayed().at(0).label, "7");
}

TEST_F(SoundTest, ShortDataIsRefusedAndEveryPlayStartsFromTheBeginning) {
    auto tooShort = DynamicSound::create(std::make_shared<ByteArray>(std::vector<std::uint8_t>(8191)));
    EXPECT_FALSE(tooShort->play());
    EXPECT_TRUE(SoundOutput::played().empty());
    auto shortest = DynamicSound::create(numbered(1024)); // exactly 8192 bytes
    EXPECT_TRUE(shortest->play());
    playOut();

    // The first play is heard on the left only, the second on the right only.
    auto sound = DynamicSound::create(numbered(20000));
    auto first = sound->play(0, 0, {1, -1});
    ASSERT_TRUE(first);
    int firstDone = 0;
    first->onComplete([&] { ++firstDone; });
    SoundOutput::consume(5000);
    Loop::main().runPending();
    // Played again half-way: the new play starts at frame 0 and has the data to itself.
    auto again = sound->play(0, 0, {1, 1});
    ASSERT_TRUE(again);
    EXPECT_EQ(sound->SourceData->position(), 8192u * 8); // primed from the start
    auto heard = playOut();
    ASSERT_GE(heard.size(), 2u * 20001);
    for (std::size_t i = 0; i < 20000; ++i) ASSERT_FLOAT_EQ(heard[2 * i + 1], -float(i + 1) / float(1 << 20)) << i;
    EXPECT_EQ(heard[2 * 20000 + 1], 0.0f);
    // The earlier play ran on in order with what it held, then ended and completed.
    std::size_t left = 0;
    while (left < heard.size() / 2 && heard[2 * left] != 0) ++left;
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, 20000u - 5000u);
    for (std::size_t i = 1; i < left; ++i)
        ASSERT_NEAR(heard[2 * i] - heard[2 * (i - 1)], 1.0f / float(1 << 20), 1e-9) << i;
    EXPECT_EQ(firstDone, 1);
    EXPECT_TRUE(first->completed());
    EXPECT_TRUE(again->completed());
}

TEST_F(SoundTest, GlobalVolumeAndLibrarySoundsWithVolumeAndPan) {
    auto beep = DynamicSound::create(std::make_shared<ByteArray>(
        PcmFormat::toBytes(std::vector<float>(2 * 2048, 0.5f))));
    SoundManager::Resources = [&](const std::string& lib, const std::string& name) -> std::shared_ptr<Sound> {
        return lib == "fx" && name == "beep" ? beep : nullptr;
    };
    SoundManager::setGlobalVolume(0.2);
    SoundManager::init(); // back to volume 1
    EXPECT_EQ(SoundManager::getGlobalVolume(), 1.0);
    SoundManager::setGlobalVolume(0.5);
    // The ambient mode is remembered and changes nothing that is heard.
    SoundManager::setAmbientMode();
    EXPECT_TRUE(SoundManager::isAmbientMode());

    auto ch = SoundManager::playSound("FX.Beep");
    ASSERT_TRUE(ch);
    auto m = SoundOutput::consume(10);
    EXPECT_FLOAT_EQ(m[0], 0.25f);
    EXPECT_FLOAT_EQ(m[1], 0.25f);
    ch->stop();
    ch = SoundManager::playSound("fx", "beep", 0.5, 1);
    m = SoundOutput::consume(10);
    EXPECT_FLOAT_EQ(m[0], 0.0f);
    EXPECT_FLOAT_EQ(m[1], 0.125f);
    ch->stop();

    EXPECT_FALSE(SoundManager::playSound("fx.missing"));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(SoundManager::playSound("nodot"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error breaking down resourceID: nodot", 0), 0u);
}

TEST_F(SoundTest, PlayWithCompletionCallsItOnceEvenWhenTheSoundCannotStart) {
    int done = 0;
    auto ch = SoundManager::play(DynamicSound::create(numbered(3000)), [&] { ++done; });
    ASSERT_TRUE(ch);
    playOut();
    playOut();
    EXPECT_EQ(done, 1);

    int refused = 0;
    EXPECT_FALSE(SoundManager::play(DynamicSound::create(numbered(10)), [&] { ++refused; }));
    EXPECT_EQ(refused, 0); // not from inside play
    Loop::main().runPending();
    Loop::main().runPending();
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(SoundManager::play(DynamicSound::create(numbered(3000)))); // no function: nothing to call
}
