// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in sounds as files (stereo 44.1 kHz Ogg Vorbis of a sane length, audible, never
// clipping) and the Sounds registry over the null sound output.
#include <gtest/gtest.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "kiwabi/assets/Sounds.h"
#include "native/VorbisCodec.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/Console.h"

using kiwabi::Sounds;
using platform::Files;
using platform::Loop;
using platform::audio::SoundOutput;

namespace {

// Checks the shipped sound files and then the registry that plays them. The file checks walk the
// effect names plus the items listed in collections.xml, decode each file and compare its format,
// length and level with fixed limits. The registry tests share a fixture that opens a null output,
// so time passes only when a test calls consume, and functions given to play run only when the
// main loop is pumped. Volumes, app folder, console hooks and the output are global state, which
// is why the fixture puts them back. The app folder has to be set before Sounds::init, which loads
// from it.
const std::string SOURCE = KIWABI_SOURCE_DIR;

struct OggFacts {
    bool opened = false;
    int channels = 0;
    long rate = 0;
    double seconds = 0;
    float peak = 0;
    double rms = 0;
};

// A file that will not open comes back with opened false. One that opens but does not decode keeps
// peak and rms at 0, which the loudness check then rejects.
OggFacts facts(const std::string& path) {
    OggFacts f;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return f;
    f.opened = true;
    // The info belongs to vf, so its values are copied out before ov_clear frees it.
    const vorbis_info* info = ov_info(&vf, -1);
    f.channels = info->channels;
    f.rate = info->rate;
    f.seconds = ov_time_total(&vf, -1);
    ov_clear(&vf);
    // The app's own decoder must read it too; the level is measured on what it gives.
    auto samples = native::VorbisCodec::decodeFile(path);
    if (!samples || samples->empty()) return f;
    double sum = 0;
    for (float s : *samples) {
        f.peak = std::max(f.peak, std::fabs(s));
        // Squares are summed in double, as a float total would lose precision over the many
        // samples of a long file.
        sum += double(s) * s;
    }
    f.rms = std::sqrt(sum / samples->size());
    return f;
}

// The floor keeps log10 away from zero: silence gives 20 * log10(1e-9) = -180 dB instead of minus
// infinity, while an rms of 0.1 gives -20 dB.
double dB(double level) { return 20 * std::log10(std::max(level, 1e-9)); }

struct SoundFile {
    std::string path;
    double minSeconds, maxSeconds;
};

std::vector<SoundFile> builtInSoundFiles() {
    std::vector<SoundFile> out;
    for (auto name : Sounds::NAMES) out.push_back({SOURCE + "/" + Sounds::relativePath(name), 0.05, 3.0});
    pugi::xml_document doc;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // If the load fails the list is short, and the caller's count check stops the test.
    EXPECT_TRUE(doc.load_file((SOURCE + "/assets/collections/collections.xml").c_str()));
    for (auto c : doc.child("collections").children("collection"))
        for (auto i : c.child("items").children("item"))
            out.push_back({SOURCE + "/assets/collections/" + c.attribute("id").value() + "/" +
                               i.attribute("id").value() + ".ogg",
                           0.2, Sounds::RecordMax});
    return out;
}

TEST(BuiltInSoundFiles, AreStereo44kOfSaneLengthAudibleAndNotClipped) {
    const auto files = builtInSoundFiles();
    // The 6 effects plus 60 collection items. An exact count catches an item that drops out of the
    // list, which the loop below would never notice.
    ASSERT_EQ(files.size(), 66u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const auto f = facts(file.path);
        ASSERT_TRUE(f.opened);
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.rate, 44100);
        EXPECT_GE(f.seconds, file.minSeconds);
        EXPECT_LE(f.seconds, file.maxSeconds);
        EXPECT_LT(f.peak, 0.99f); // headroom: never clipped
        // In linear terms the rms must lie between about 0.018 (-35 dB) and 0.316 (-10 dB).
        EXPECT_GT(dB(f.rms), -35);  // not silent
        EXPECT_LT(dB(f.rms), -10);  // nothing blaring
    }
}

class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, Loop::main()));
        // Drops whatever is still on the played list, so that each test counts its own sounds
        // only.
        SoundOutput::takePlayed();
        zuvo::Console::DebugOutput = [](const std::string&) {};
        // Only level 2 messages are kept, and the tests read them as load errors. The hook
        // captures this, so TearDown must clear it before the fixture goes.
        zuvo::Console::LogHook = [this](int level, const std::string& t) {
            if (level == 2) errors.push_back(t);
        };
        savedAppFolder = Files::appFolder();
    }
    void TearDown() override {
        Sounds::setVolumes(1, 1, false);
        SoundOutput::close();
        Files::setAppFolder(savedAppFolder);
        zuvo::Console::DebugOutput = nullptr;
        zuvo::Console::LogHook = nullptr;
    }
    // Alternates mixing and pumping the loop until nothing plays. The pass limit keeps a sound
    // that never ends from hanging the test, and the last runPending delivers calls still queued,
    // even when nothing was playing to begin with.
    void playOut(int maxFrames = 400) {
        for (int f = 0; f < maxFrames && SoundOutput::playingCount(); ++f) {
            SoundOutput::consume(735);
            Loop::main().runPending();
        }
        Loop::main().runPending();
    }
    std::vector<std::string> errors;
    std::filesystem::path savedAppFolder;
};

TEST_F(SoundsTest, InitDecodesTheSixUnderTheirNames) {
    Files::setAppFolder(SOURCE);
    Sounds::init();
    EXPECT_TRUE(errors.empty());
    for (auto name : Sounds::NAMES) {
        SCOPED_TRACE(std::string(name));
        auto s = Sounds::byName(name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->label(), name);
        // 44100 / 20 = 2205 frames, the same 0.05 s minimum that the file check sets.
        EXPECT_GT(s->frames(), 44100u / 20);
    }
    EXPECT_EQ(Sounds::byName("fanfare"), Sounds::Fanfare);
    EXPECT_EQ(Sounds::byName("pop"), Sounds::Pop);
    EXPECT_NE(Sounds::Click, Sounds::Beep);
    // Lookup is case sensitive and an unknown name gives null, not a default sound.
    EXPECT_EQ(Sounds::byName("Click"), nullptr);
    EXPECT_EQ(Sounds::byName(""), nullptr);
    // The fanfare is the long one; the click is a tick.
    EXPECT_GT(Sounds::Fanfare->length(), 1500);
    EXPECT_LT(Sounds::Click->length(), 150);
}

TEST_F(SoundsTest, PlayCallsItsFunctionOnceWhenTheSoundEnds) {
    Files::setAppFolder(SOURCE);
    Sounds::init();
    int done = 0;
    auto channel = Sounds::play(Sounds::Pop, [&] { ++done; });
    ASSERT_TRUE(channel);
    EXPECT_EQ(done, 0);
    playOut();
    EXPECT_EQ(done, 1);
    // A second round shows that the function is not called again.
    playOut();
    EXPECT_EQ(done, 1);

    // Without a function the channel comes back and the sound plays out all the same.
    auto plain = Sounds::play(Sounds::Click);
    ASSERT_TRUE(plain);
    playOut();
    EXPECT_EQ(SoundOutput::playingCount(), 0u);
    const auto played = SoundOutput::takePlayed();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].label, "pop");
    EXPECT_EQ(played[1].label, "click");
}

// Effects play at the effects volume, every other sound (an item's name) at the names volume,
// muted everything at 0, and the sound still ends as it would have.
TEST_F(SoundsTest, EffectsAndNamesPlayAtTheirOwnVolumesAndMutedAtNone) {
    Files::setAppFolder(SOURCE);
    Sounds::init();
    // Every sample is 0.5, so the mixed level can be worked out from the volume alone.
    auto name = platform::audio::Sound::fromSamples(std::vector<float>(2 * 4410, 0.5f), "lion");
    struct Case {
        double effects, names;
        bool muted;
        double click, lion;
    };
    // The last two cases cover the rules: muted wins over both volumes, and values outside 0 to 1
    // are clamped, so 7 plays as 1 and -1 as 0.
    for (const Case c : {Case{1, 1, false, 1, 1}, Case{0.25, 0.75, false, 0.25, 0.75}, Case{0, 1, false, 0, 1},
                         Case{0.5, 0.5, true, 0, 0}, Case{7, -1, false, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.effects) + " " + std::to_string(c.names) + (c.muted ? " muted" : ""));
        Sounds::setVolumes(c.effects, c.names, c.muted);
        int done = 0;
        Sounds::play(Sounds::Click, [&] { ++done; });
        Sounds::play(name, [&] { ++done; });
        // What the output mixes: a name at half volume is half as loud.
        const auto mixed = SoundOutput::consume(735);
        float peak = 0;
        for (float f : mixed) peak = std::max(peak, std::abs(f));
        if (c.lion == 0 && c.click == 0) EXPECT_EQ(peak, 0.0f);
        // Both functions hold a reference to done, so the sounds must finish within this pass of
        // the loop.
        playOut();
        EXPECT_EQ(done, 2) << "a silent sound ends too";
        const auto played = SoundOutput::takePlayed();
        ASSERT_EQ(played.size(), 2u);
        EXPECT_EQ(played[0].label, "click");
        EXPECT_DOUBLE_EQ(played[0].volume, c.click);
        EXPECT_EQ(played[1].label, "lion");
        EXPECT_DOUBLE_EQ(played[1].volume, c.lion);
    }
    // A name alone at a quarter: a quarter of its samples come out.
    Sounds::setVolumes(1, 0.25, false);
    Sounds::play(name);
    const auto mixed = SoundOutput::consume(735);
    ASSERT_FALSE(mixed.empty());
    // 0.5 * 0.25 = 0.125. No click plays here, as it would add to the sum.
    EXPECT_NEAR(mixed[100], 0.125f, 0.01f);
    playOut();
    Sounds::reset();
    EXPECT_EQ(Sounds::EffectsVolume, 1);
    EXPECT_FALSE(Sounds::Muted);
}

TEST_F(SoundsTest, MissingFilesAreLoggedAndPlayAsFinishedAtOnce) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto empty = std::filesystem::temp_directory_path() / ("kiwabi-sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty / "assets");
    Files::setAppFolder(empty);
    Sounds::init();
    // Removed before the assertions, so a failing one does not leave the folder behind.
    std::filesystem::remove_all(empty);
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0].rfind("Error loading sound: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("assets/sounds/fanfare.ogg"), std::string::npos) << errors[0];
    // A sound that failed to load is an object with no frames, not null, so callers can play it
    // without a check.
    ASSERT_TRUE(Sounds::Wrong);
    EXPECT_EQ(Sounds::Wrong->frames(), 0u);

    int done = 0;
    Sounds::play(Sounds::Wrong, [&] { ++done; });
    EXPECT_EQ(done, 0); // never from inside play
    playOut(3);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Sounds::play(nullptr), nullptr);
}

} // namespace
