// SPDX-License-Identifier: GPL-3.0-or-later
// The codec's native side, through the wrappers the app calls: round trips, channel and
// rate conversion, damaged input, and the app without the codec.
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "native/ExtensionRegistry.h"
#include "native/VorbisCodec.h"
#include "native/VorbisNative.h"
#include "platform/Files.h"
#include "platform/audio/PcmFormat.h"
#include "platform/audio/Resampler.h"
#include "zuvo/Console.h"
#include "zuvo/ext/Harbix.h"
#include "zuvo/ext/Vorbis.h"

namespace fs = std::filesystem;
using platform::audio::PcmFormat;
using zuvo::ByteArray;
using zuvo::Vorbis;

namespace {

// An Ogg Vorbis stream of any channel count and rate, made with libvorbisenc directly so
// the decoder is checked against streams it did not write itself.
std::vector<std::uint8_t> encodeRaw(const std::vector<float>& interleaved, int channels, int rate) {
    // The libvorbis objects build on one another: the info is set up first, then the analysis
    // state from it, then the block from that state.
    vorbis_info vi;
    vorbis_info_init(&vi);
    EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The serial number of the single logical stream, which every page of it carries.
    ogg_stream_init(&os, 1234);
    std::vector<std::uint8_t> out;
    ogg_page og;
    // The page points into memory owned by the stream state, which the next call on that state may
    // reuse, so header and body are copied out at once.
    auto put = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet h1, h2, h3;
    // A Vorbis stream has to begin with these three header packets, in this order. The flush after
    // them closes their last page, so that audio starts on a fresh one as the format requires.
    vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_stream_packetin(&os, &h3);
    while (ogg_stream_flush(&os, &og)) put();
    const std::size_t frames = interleaved.size() / channels;
    // The library lends one array per channel, so the interleaved input is split up: in stereo,
    // frame 3 of the right channel comes from index 3 * 2 + 1 = 7.
    float** buf = vorbis_analysis_buffer(&vd, int(frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = interleaved[i * channels + c];
    vorbis_analysis_wrote(&vd, int(frames));
    // A count of 0 marks the end of the input. Without it the last blocks would stay in the
    // encoder and no packet would be marked as the end of the stream.
    vorbis_analysis_wrote(&vd, 0);
    ogg_packet op;
    // Each block is analysed, handed to the bitrate manager and drained of packets before the next
    // is taken. Pages come out here only once they are full enough; the flush after the loop
    // writes the remainder.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, nullptr);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &op)) {
            ogg_stream_packetin(&os, &op);
            while (ogg_stream_pageout(&os, &og)) put();
        }
    }
    while (ogg_stream_flush(&os, &og)) put();
    // Cleared in reverse order of set-up, because the block and the analysis state still refer to
    // the info.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Interleaved samples, with the same value in every channel of a frame; the result holds frames *
// channels floats.
std::vector<float> sine(double hz, int rate, std::size_t frames, int channels, double amp = 0.5) {
    std::vector<float> s(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) s[i * channels + c] = float(amp * std::sin(2 * M_PI * hz * double(i) / rate));
    return s;
}

// Frequency of one channel of interleaved stereo by its rising zero crossings, skipping
// the codec's fade at both ends.
double frequencyOf(const std::vector<float>& stereo, int channel, int rate) {
    const std::size_t frames = stereo.size() / 2;
    const std::size_t from = frames / 10, to = frames - frames / 10;
    std::size_t first = 0, last = 0, count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        // Below zero, then zero or above: a sample of exactly 0 is counted once.
        if (stereo[(i - 1) * 2 + channel] < 0 && stereo[i * 2 + channel] >= 0) {
            if (!count) first = i;
            last = i;
            ++count;
        }
    }
    // One crossing bounds no period, so silence gives 0 and the division below never meets a zero
    // distance.
    if (count < 2) return 0;
    // Crossings enclose one period fewer than their number. At 441 Hz and 44100 a period is 100
    // samples, so 353 crossings span 35200 samples and give 352 * 44100 / 35200 = 441.
    return double(count - 1) * rate / double(last - first);
}

std::vector<float> floatsOf(const ByteArray& pcm) { return PcmFormat::toFloats(pcm.data(), pcm.length()); }

double rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double acc = 0;
    for (std::size_t i = from; i < to; ++i) acc += double(s[i]) * s[i];
    return std::sqrt(acc / double(to - from));
}

// The random suffix keeps runs side by side out of each other's folder. The destructor removes
// everything in it, even when an ASSERT leaves the test early.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("kiwabi-vorbis-" + std::to_string(std::random_device{}()));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The wrappers, the extension registry and the console hooks keep static state shared by all the
// tests, so it is reset both before and after each one.
class VorbisTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vorbis::reset();
        // Only messages of level 2 are kept; tests compare their number with the calls that
        // failed.
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            if (level == 2) errors.push_back(text);
        };
        zuvo::Console::DebugOutput = [](const std::string&) {};
    }
    void TearDown() override {
        // Some tests switch an extension off. Both are back on before the wrappers are reset, so
        // the next test finds them available.
        native::ExtensionRegistry::setAvailable(Vorbis::EXTENSION_ID, true);
        native::ExtensionRegistry::setAvailable(zuvo::Harbix::EXTENSION_ID, true);
        Vorbis::reset();
        zuvo::Harbix::reset();
        // The hook captures this fixture, so it has to go before the fixture is destroyed.
        zuvo::Console::LogHook = nullptr;
        zuvo::Console::DebugOutput = nullptr;
    }
    std::vector<std::string> errors;
};

} // namespace

TEST_F(VorbisTest, EncodeThenDecodeKeepsLengthFrequencyAndChannels) {
    TempDir dir;
    const std::size_t frames = 44100; // one second
    // Left 440 Hz, right 660 Hz: a swapped or merged channel shows in the frequencies.
    std::vector<float> stereo(frames * 2);
    auto l = sine(440, 44100, frames, 1), r = sine(660, 44100, frames, 1);
    for (std::size_t i = 0; i < frames; ++i) {
        stereo[2 * i] = l[i];
        stereo[2 * i + 1] = r[i];
    }
    ByteArray pcm(PcmFormat::toBytes(stereo));
    const std::string path = (dir.path / "word_user.ogg").string();
    ASSERT_GT(Vorbis::init(), 0);
    const int size = Vorbis::encodePCMToFile(pcm, path);
    ASSERT_GT(size, 0);
    // The value returned on success is the size of the finished file in bytes.
    EXPECT_EQ(fs::file_size(path), std::uintmax_t(size));
    // Nothing but the file itself is left in the folder (the temporary file was renamed).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);

    auto decoded = Vorbis::decodeFileToPCM(path);
    ASSERT_TRUE(decoded);
    // A stereo frame is two 4-byte floats, so 8 bytes.
    ASSERT_EQ(decoded->length() % 8, 0u);
    const std::size_t outFrames = decoded->length() / 8;
    EXPECT_NEAR(double(outFrames), double(frames), 2048.0);
    auto out = floatsOf(*decoded);
    EXPECT_NEAR(frequencyOf(out, 0, 44100), 440.0, 2.0);
    EXPECT_NEAR(frequencyOf(out, 1, 44100), 660.0, 2.0);
    // Samples close to the original in the middle of the sound.
    double err = 0;
    // These are interleaved samples, so the range covers frames 5000 to 15000 of both channels.
    // The mean error also catches a shift in time, which the frequency checks would miss.
    for (std::size_t i = 10000; i < 30000; ++i) err += std::fabs(out[i] - stereo[i]);
    EXPECT_LT(err / 20000, 0.05);

    // The same bytes from memory decode alike.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fromMemory = Vorbis::decodeBytesToPCM(file);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(*fromMemory, *decoded);
}

TEST_F(VorbisTest, EncodeAtOtherFrequencyAndQuality) {
    TempDir dir;
    ByteArray pcm(PcmFormat::toBytes(sine(300, 44100, 22050, 2)));
    const std::string low = (dir.path / "low.ogg").string(), high = (dir.path / "high.ogg").string();
    // The last two arguments are quality and sample rate. Low quality at half the rate has to give
    // the smaller file.
    ASSERT_GT(Vorbis::encodePCMToFile(pcm, low, 0.0, 22050), 0);
    ASSERT_GT(Vorbis::encodePCMToFile(pcm, high, 0.9, 44100), 0);
    EXPECT_LT(fs::file_size(low), fs::file_size(high));
    // The 22.05 kHz file comes back at the app's rate, same length and pitch.
    auto back = Vorbis::decodeFileToPCM(low);
    ASSERT_TRUE(back);
    auto out = floatsOf(*back);
    // Half a second is 22050 frames at 44.1 kHz; without conversion back from the file's own rate
    // there would be about 11025.
    EXPECT_NEAR(double(out.size() / 2), 22050.0, 2048.0);
    EXPECT_NEAR(frequencyOf(out, 0, 44100), 300.0, 2.0);
}

TEST_F(VorbisTest, EncodeReplacesAnOldFileAndFailsCleanlyOnABadPath) {
    TempDir dir;
    ByteArray pcm(PcmFormat::toBytes(sine(440, 44100, 8000, 2)));
    const fs::path path = dir.path / "x.ogg";
    // The stream is a temporary and closes at the end of this statement, so the old contents are
    // on disk before the encoder runs.
    std::ofstream(path) << "old contents";
    ASSERT_GT(Vorbis::encodePCMToFile(pcm, path.string()), 0);
    // The old text is no Ogg stream, so a successful decode shows that it was replaced.
    EXPECT_TRUE(Vorbis::decodeFileToPCM(path.string()));
    EXPECT_EQ(Vorbis::encodePCMToFile(pcm, (dir.path / "missing" / "x.ogg").string()), -1);
    EXPECT_FALSE(fs::exists(dir.path / "missing"));
}

// A recording whose write the end of the process cut short leaves a temporary file named
// with that process's id, so the next start-up clears it at once instead of after an hour.
TEST_F(VorbisTest, AWriteCutShortLeavesATemporaryOfItsProcessThatIsClearedAtOnce) {
    TempDir dir;
    ByteArray pcm(PcmFormat::toBytes(sine(440, 44100, 44100, 2)));
    const fs::path path = dir.path / "word_user.ogg";
    // Opened before the fork, so the child inherits a codec that is ready to use.
    ASSERT_GT(Vorbis::init(), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The kernel ends the process when the write passes 1 KB, as a crash would.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit none{0, 0}, small{1024, 1024};
        // This signal normally dumps core, and a limit of 0 prevents the file.
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &small);
        Vorbis::encodePCMToFile(pcm, path.string());
        // Reached only if the limit was not hit, and the parent then fails on the status. _exit
        // skips destructors, so the child cannot remove the folder the parent still needs.
        _exit(0);
    }
    int status = 0;
    // Besides giving the status, waiting reaps the child. Until then its process id would still
    // exist, and its temporary file could pass for one in use.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_FALSE(fs::exists(path));
    auto names = platform::Files::listDirectory(dir.path);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 1u);
    long pid = 0;
    EXPECT_TRUE(platform::Files::isTemporaryName(names->front(), &pid)) << names->front();
    EXPECT_EQ(pid, long(child));
    EXPECT_EQ(platform::Files::removeTemporaries(dir.path), 1);
    EXPECT_TRUE(platform::Files::listDirectory(dir.path)->empty());
}

TEST_F(VorbisTest, MonoPlaysOnBothChannelsAndOtherRatesAreResampled) {
    struct Case {
        int rate;
        double hz;
    };
    // Three rates that need conversion, and 44100, which does not.
    for (Case c : {Case{22050, 441.0}, Case{32000, 500.0}, Case{48000, 1000.0}, Case{44100, 440.0}}) {
        SCOPED_TRACE(c.rate);
        const std::size_t frames = std::size_t(c.rate); // one second
        auto ogg = encodeRaw(sine(c.hz, c.rate, frames, 1), 1, c.rate);
        auto pcm = Vorbis::decodeBytesToPCM(ogg);
        ASSERT_TRUE(pcm);
        auto out = floatsOf(*pcm);
        // One second at 44.1 kHz, within the codec's padding.
        EXPECT_NEAR(double(out.size() / 2), 44100.0, 2048.0 * 44100 / c.rate);
        EXPECT_NEAR(frequencyOf(out, 0, 44100), c.hz, 2.0);
        std::size_t differ = 0;
        // Left and right have to be exactly equal, not merely close, as both come from the one
        // channel.
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) differ += out[i] != out[i + 1];
        EXPECT_EQ(differ, 0u);
        // Taken over the middle half, away from the fades at the ends. The expected level of about
        // 0.354 also shows that spreading mono to two channels does not change the volume.
        EXPECT_NEAR(rms(out, out.size() / 4, out.size() * 3 / 4), 0.5 / std::sqrt(2.0), 0.05);
    }
}

TEST_F(VorbisTest, ResamplerKeepsPitchAndLevelFrom32kTo44k) {
    auto in = sine(1000, 32000, 32000, 2);
    auto out = platform::audio::Resampler::resample(in, 2, 32000, 44100);
    // Exact, unlike the codec's lengths: 32000 * 44100 / 32000 frames.
    EXPECT_EQ(out.size() / 2, 44100u);
    EXPECT_NEAR(frequencyOf(out, 0, 44100), 1000.0, 0.5);
    EXPECT_NEAR(frequencyOf(out, 1, 44100), 1000.0, 0.5);
    EXPECT_NEAR(rms(out, 20000, 60000), 0.5 / std::sqrt(2.0), 0.01);
    // A tone above the new Nyquist limit is filtered out when shrinking the rate.
    auto high = sine(15000, 44100, 44100, 1);
    // At 22050 the limit is 11025 Hz, and unfiltered the 15000 Hz tone would fold back to 7050 Hz
    // at nearly full level, about 0.35.
    auto down = platform::audio::Resampler::resample(high, 1, 44100, 22050);
    EXPECT_LT(rms(down, 2000, 20000), 0.02);
    // A source rate of 0 gives an empty result.
    EXPECT_TRUE(platform::audio::Resampler::resample(in, 2, 0, 44100).empty());
}

TEST_F(VorbisTest, DamagedInputGivesNoneAndNoCrash) {
    auto good = encodeRaw(sine(440, 44100, 44100, 2), 2, 44100);
    // Shows that the undamaged stream decodes, so the refusals below come from the damage alone.
    ASSERT_TRUE(Vorbis::decodeBytesToPCM(good));
    // The fixed seed gives the same noise on every run.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(5000);
    for (auto& b : noise) b = std::uint8_t(rng());
    auto flipped = good;
    // Flips bits in the middle of the stream, where the checksum carried by each Ogg page reveals
    // the change.
    flipped[flipped.size() / 2] ^= 0x5A;
    // 27 bytes are the fixed part of an Ogg page header, so the stream stops before the page's
    // segment table.
    auto headerOnly = std::vector<std::uint8_t>(good.begin(), good.begin() + 27);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"noise", noise},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"page header only", headerOnly},
        {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"last byte missing", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"a byte changed", flipped},
        {"garbage after the end", [&] {
             auto v = good;
             v.insert(v.end(), noise.begin(), noise.begin() + 100);
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Damage anywhere refuses the whole input: even the stream cut in half, which still begins
        // with intact pages, yields no partial sound.
        EXPECT_FALSE(Vorbis::decodeBytesToPCM(c.bytes));
    }
    TempDir dir;
    EXPECT_FALSE(Vorbis::decodeFileToPCM((dir.path / "none.ogg").string()));
    EXPECT_FALSE(Vorbis::decodeFileToPCM(dir.path.string()));

    // The codec says why, naming the file; a FIFO is refused, not waited on.
    const fs::path text = dir.path / "text.ogg", fifo = dir.path / "pipe.ogg";
    std::ofstream(text) << "hello";
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so
    // waiting on it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Reason {
        fs::path path;
        std::string why;
    };
    for (const auto& r : {Reason{dir.path / "none.ogg", "No such file"}, Reason{fifo, "not a regular file"},
                          Reason{text, "not a complete Ogg stream"}}) {
        // Asks the codec directly, because its result carries the reason for a failure, while the
        // checks above see only that there is no sound.
        auto decoded = native::VorbisCodec::decodeFile(r.path.string());
        ASSERT_FALSE(decoded);
        EXPECT_NE(decoded.error().find(r.path.string()), std::string::npos) << decoded.error();
        EXPECT_NE(decoded.error().find(r.why), std::string::npos) << decoded.error();
    }
}

TEST_F(VorbisTest, WithoutTheCodecEveryCallLogsAndGivesNone) {
    native::ExtensionRegistry::setAvailable(Vorbis::EXTENSION_ID, false);
    EXPECT_EQ(Vorbis::init(), 0);
    EXPECT_FALSE(Vorbis::isAvailable());
    // Made by libvorbisenc directly, so good input is at hand although the extension is switched
    // off.
    auto good = encodeRaw(sine(440, 44100, 4410, 2), 2, 44100);
    EXPECT_FALSE(Vorbis::decodeBytesToPCM(good));
    TempDir dir;
    const auto path = dir.path / "a.ogg";
    EXPECT_EQ(Vorbis::encodePCMToFile(ByteArray(PcmFormat::toBytes(sine(440, 44100, 9000, 2))), path.string()), -1);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(Vorbis::decodeFileToPCM(path.string()));
    // One each for decoding bytes, encoding and decoding a file; init() and isAvailable() add
    // none.
    EXPECT_EQ(errors.size(), 3u);
    // Once the codec is back, opening it again works.
    native::ExtensionRegistry::setAvailable(Vorbis::EXTENSION_ID, true);
    // No reset comes between, so a failed opening is not remembered and the next init() tries
    // again.
    EXPECT_EQ(Vorbis::init(), native::VorbisNative::VERSION);
    EXPECT_TRUE(Vorbis::decodeBytesToPCM(good));
}

TEST_F(VorbisTest, HarbixVersionLogLineAndMissingExtension) {
    // Static so that the hook below can reach it without a capture. It outlives the test body,
    // hence the clearing.
    static std::vector<std::string> lines;
    lines.clear();
    zuvo::Harbix::Console = [](const std::string& text, const zuvo::LogCause&) { lines.push_back(text); };
    EXPECT_EQ(zuvo::Harbix::init(), 1);
    EXPECT_EQ(zuvo::Harbix::init(), 1); // opened once
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Harbix version 1 initted on Default");
    // The request does not take effect here: both the getter and the stored category still say
    // MediaPlayback.
    zuvo::Harbix::setAudioCategory(zuvo::Harbix::PlayAndRecord);
    EXPECT_EQ(zuvo::Harbix::getAudioCategory(), zuvo::Harbix::MediaPlayback);
    EXPECT_EQ(zuvo::Harbix::CurrentCategory, zuvo::Harbix::MediaPlayback);

    // Forgets the opened extension; otherwise init() would count it as already open and never
    // notice that it is gone.
    zuvo::Harbix::reset();
    native::ExtensionRegistry::setAvailable(zuvo::Harbix::EXTENSION_ID, false);
    EXPECT_EQ(zuvo::Harbix::init(), 0);
    EXPECT_FALSE(zuvo::Harbix::Context);
    // A failed opening is logged too, with version 0.
    EXPECT_EQ(lines.back(), "Harbix version 0 initted on Default");
    EXPECT_EQ(zuvo::Harbix::getOS(), "Default");
    zuvo::Harbix::log(zuvo::Harbix::INFO, "nothing to log to"); // no context: no call, no crash
    zuvo::Harbix::Console = nullptr;
}
