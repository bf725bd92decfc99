// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files as the microphone's stand-in and the sound tools read them: the sample formats,
// files that are not what they claim, and files that must not be waited on or read whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Files.h"
#include "platform/audio/WavFile.h"

using platform::Files;
using platform::audio::WavFile;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// WAV numbers are little-endian: 0x1234 is stored as 0x34, 0x12. The casts keep only the low eight
// bits.
void put16(Bytes& v, unsigned x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void put32(Bytes& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}

// A RIFF WAVE file with a plain fmt chunk and the given sample bytes.
Bytes wav(unsigned format, unsigned channels, std::uint32_t rate, unsigned bits, const Bytes& data) {
    Bytes v = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36, plus the samples.
    put32(v, std::uint32_t(36 + data.size()));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, format);
    put16(v, channels);
    put32(v, rate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    put32(v, rate * channels * bits / 8);
    put16(v, channels * bits / 8);
    put16(v, bits);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, std::uint32_t(data.size()));
    // The samples start at byte 44. No padding byte is added, so the data passed in should have an
    // even length, as RIFF aligns chunks to two bytes.
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// Gives each test a folder of its own, removed with all its contents afterwards, so a test can
// check exactly which files exist.
class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "kiwabi-wav-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the string must be writable and
        // root is taken from it only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

} // namespace

TEST_F(WavFileTest, IntegerAndFloatSamplesReadAsFloats) {
    struct Case {
        const char* name;
        unsigned format, bits;
        Bytes data; // two samples
        float first, second;
    };
    const float half = 0.5f;
    std::uint32_t halfBits;
    // Copying the bytes gives the float's bit pattern without reading it through a pointer of
    // another type.
    std::memcpy(&halfBits, &half, 4);
    Bytes floats;
    put32(floats, halfBits);
    // Setting the top bit flips only the sign, which makes this -0.5.
    put32(floats, halfBits | 0x80000000u);
    // Format 1 is integer and 3 is float. 8-bit samples are unsigned with 0x80 as silence; wider
    // ones are signed, low byte first. So 00 40 is 0x4000 = 16384 / 32768 = 0.5, and 00 00 C0 must
    // be sign-extended to -4194304 / 8388608 = -0.5.
    const Case cases[] = {
        {"8-bit", 1, 8, {0x80, 0x00}, 0.0f, -1.0f},
        {"16-bit", 1, 16, {0x00, 0x40, 0x00, 0x80}, 0.5f, -1.0f},
        {"24-bit", 1, 24, {0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x7F}, -0.5f, 8388607.0f / 8388608.0f},
        {"32-bit", 1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0x80}, 0.5f, -1.0f},
        {"float", 3, 32, floats, 0.5f, -0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = wav(c.format, 1, 22050, c.bits, c.data);
        auto parsed = WavFile::parse(bytes.data(), bytes.size());
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->SampleRate, 22050);
        EXPECT_EQ(parsed->Channels, 1);
        // Stops the case here on a wrong count, because the next lines index both samples.
        ASSERT_EQ(parsed->Samples.size(), 2u);
        EXPECT_FLOAT_EQ(parsed->Samples[0], c.first);
        EXPECT_FLOAT_EQ(parsed->Samples[1], c.second);
    }
}

TEST_F(WavFileTest, FilesThatAreNotUsableWaveFilesSayWhy) {
    // A valid stereo file of two silent frames, from which the damaged variants below are cut or
    // altered.
    auto good = wav(1, 2, 44100, 16, Bytes(8, 0));
    Bytes dataFirst = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    // 36 bytes are the 12 of the RIFF header plus the 24 of the fmt chunk, so the file ends just
    // where the data chunk would begin.
    Bytes noData(good.begin(), good.begin() + 36); // header and fmt chunk only
    auto shortFmt = good;
    // Byte 16 is the low byte of the fmt chunk's size, which is 16 in a plain file; 8 is too short
    // to hold all its fields.
    shortFmt[16] = 8; // fmt chunk of 8 bytes
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "not a RIFF WAVE file"},
        {"another RIFF file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF WAVE file"},
        {"data before fmt", dataFirst, "data chunk before fmt chunk"},
        {"no data", noData, "no data chunk"},
        {"short fmt", shortFmt, "bad fmt chunk"},
        {"12-bit samples", wav(1, 1, 44100, 12, Bytes(4, 0)), "unsupported sample format 1/12 bits"},
        {"no channels", wav(1, 0, 44100, 16, Bytes(4, 0)), "unsupported channel count or sample rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = WavFile::parse(c.bytes.data(), c.bytes.size());
        ASSERT_FALSE(parsed);
        // The whole message is compared, so rewording an error in the parser means changing this
        // table too.
        EXPECT_EQ(parsed.error(), c.error);
    }
}

TEST_F(WavFileTest, SavedFilesLoadBackAndReplaceTheOldOne) {
    WavFile out;
    out.SampleRate = 16000;
    out.Channels = 2;
    // Three stereo frames, with both ends of the range included, where a conversion to integers
    // could overflow or wrap.
    out.Samples = {0.25f, -0.25f, 1.0f, -1.0f, 0.0f, 0.5f};
    const std::string path = (root / "heard.wav").string();
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before save() has to replace it.
    std::ofstream(path) << "an older file";
    // The second pass also saves over the file the first one wrote.
    for (bool asFloat : {false, true}) {
        SCOPED_TRACE(asFloat);
        ASSERT_TRUE(out.save(path, asFloat));
        auto back = WavFile::load(path);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->SampleRate, 16000);
        EXPECT_EQ(back->Channels, 2);
        ASSERT_EQ(back->frames(), 3u);
        // The tolerance leaves room for rounding in the save without floats; one 16-bit step is
        // about 0.00003.
        for (std::size_t i = 0; i < out.Samples.size(); ++i) EXPECT_NEAR(back->Samples[i], out.Samples[i], 1e-4);
    }
    // A save that cannot happen says where and leaves nothing behind.
    auto failed = out.save((root / "missing" / "x.wav").string(), false);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("missing"), std::string::npos) << failed.error();
    // Only the file saved earlier may be in the folder, so a leftover temporary file would show up
    // here.
    EXPECT_EQ(*Files::listDirectory(root), std::vector<std::string>{"heard.wav"});
}

// A FIFO would block a plain read for ever; a huge file would be read whole into memory.
TEST_F(WavFileTest, LoadRefusesWhatIsNotARegularFileOfASoundsSize) {
    const fs::path fifo = root / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = root / "big.wav";
    {
        // One 16-bit sample, so the whole file is 46 bytes.
        auto header = wav(1, 1, 44100, 16, Bytes(2, 0));
        std::ofstream(big, std::ios::binary)
            .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    }
    // One byte over the cap. The header still claims two bytes of samples, so the refusal has to
    // come from the size of the file itself.
    fs::resize_file(big, Files::SOUND_MAX_BYTES + 1); // sparse: nothing is written
    struct Case {
        const char* name;
        fs::path path;
        std::string error;
    } cases[] = {
        {"a FIFO", fifo, "not a regular file"},
        {"a folder", root, "Is a directory"},
        {"too large", big, "more than the " + std::to_string(Files::SOUND_MAX_BYTES) + " allowed"},
        {"missing", root / "none.wav", "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto loaded = WavFile::load(c.path.string());
        ASSERT_FALSE(loaded);
        // Only part of the message is matched, since the path is reported along with the reason;
        // the next check makes sure the path is there.
        EXPECT_NE(loaded.error().find(c.error), std::string::npos) << loaded.error();
        EXPECT_NE(loaded.error().find(c.path.string()), std::string::npos) << loaded.error();
    }
    // The same file within the cap loads.
    fs::resize_file(big, 44 + 2);
    // Cut back to 44 header bytes and one 2-byte sample, the file is again what wav() built, which
    // shows that only its size was refused.
    EXPECT_TRUE(WavFile::load(big.string()));
}
