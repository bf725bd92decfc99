// SPDX-License-Identifier: GPL-3.0-or-later
// The microphone through SDL2's audio capture, heard from a file by SDL's "disk" driver (a
// real capture device as far as the app can tell), and the stand-in headless runs use.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Clock.h"
#include "platform/Loop.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/PcmFormat.h"

using platform::Loop;
using platform::audio::Microphone;
using platform::audio::PcmFormat;

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's life.
struct Env {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    Env(const char* name, const std::string& value) : Name(name) {
        if (const char* old = std::getenv(name)) Old = old;
        setenv(name, value.c_str(), 1);
    }
    ~Env() {
        // An empty Old stands for a variable that was not set, so it is removed again rather than
        // set to nothing.
        if (Old.empty())
            unsetenv(Name);
        else
            setenv(Name, Old.c_str(), 1);
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* Name;
    std::string Old;
};

TEST(Microphone, SdlCaptureDeliversTheInputInOrderOnTheEventThread) {
    // What the input hears: a ramp of native floats, as SDL's capture would hand them over.
    const fs::path file = fs::temp_directory_path() / ("kiwabi-mic-" + std::to_string(::getpid()) + ".raw");
    std::vector<float> heard(44100);
    // Dividing by a power of two keeps each value and its double exact in a float, so the samples
    // can be compared with ==. The largest is about 0.042, far from clipping when doubled.
    for (std::size_t i = 0; i < heard.size(); ++i) heard[i] = float(i) / float(1 << 20);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(heard.data()), std::streamsize(heard.size() * sizeof(float)));
    }
    // The driver settings must be in place before SDL opens the device, so they come ahead of the
    // first use of the microphone.
    Env driver("SDL_AUDIODRIVER", "disk");
    Env in("SDL_DISKAUDIOFILEIN", file.string());
    Env delay("SDL_DISKAUDIODELAY", "1");

    Microphone::useDevice();
    ASSERT_TRUE(Microphone::isSupported()) << "the disk driver's input counts as a microphone";
    auto mic = Microphone::getMicrophone();
    ASSERT_TRUE(mic);
    mic->setRate(44);
    mic->setGain(100); // doubles
    std::vector<bool> activity;
    std::vector<float> got;
    const auto mainThread = std::this_thread::get_id();
    bool onMain = true;
    mic->setActivityHandler([&](bool active) { activity.push_back(active); });
    mic->setSampleHandler([&](const std::vector<std::uint8_t>& block) {
        // Once false, this stays false, so a single block on another thread is enough to fail the
        // test.
        onMain = onMain && std::this_thread::get_id() == mainThread;
        auto f = PcmFormat::toFloats(block.data(), block.size());
        got.insert(got.end(), f.begin(), f.end());
    });
    mic->start();
    // This test runs in real time; the limit turns a device that delivers nothing into a failure
    // instead of an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < 8192 && std::chrono::steady_clock::now() < until) {
        // The handlers run inside this call, so got needs no lock and grows only here.
        Loop::main().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    mic->close();
    // The count is taken after close, and the loop is then run once more: blocks still queued at
    // that moment must be dropped.
    const std::size_t count = got.size();
    Loop::main().runPending();
    EXPECT_EQ(got.size(), count) << "nothing after close";
    ASSERT_EQ(activity, std::vector<bool>{true});
    EXPECT_TRUE(onMain);
    ASSERT_GE(got.size(), 8192u);
    for (std::size_t i = 0; i < 8192; ++i) ASSERT_EQ(got[i], 2 * heard[i]) << "sample " << i;
    fs::remove(file);
}

TEST(Microphone, TheStandInHearsItsSoundOverAndOverAtTheFramePace) {
    platform::Clock::setManual(true);
    Loop::main().setHeadless(true);
    Loop::main().setFrameRate(60);
    Microphone::useStandIn({0.25f, -0.5f, 1.0f});
    auto mic = Microphone::getMicrophone();
    ASSERT_TRUE(mic);
    mic->setRate(44);
    mic->setGain(75);
    std::vector<float> got;
    int reports = 0;
    // An inactive report adds 100, so a total of exactly 1 means one active report and no inactive
    // one.
    mic->setActivityHandler([&](bool active) { reports += active ? 1 : 100; });
    mic->setSampleHandler([&](const std::vector<std::uint8_t>& block) {
        auto f = PcmFormat::toFloats(block.data(), block.size());
        got.insert(got.end(), f.begin(), f.end());
    });
    mic->start();
    Loop::main().stepFrames(2);
    EXPECT_EQ(reports, 1);
    // Rate 44 stands for 44100 samples a second, so a frame at 60 a second brings 44100 / 60 =
    // 735.
    ASSERT_EQ(got.size(), 2u * 735);
    // The index runs on across the frames, so the sound of three samples must repeat without a
    // gap. Its last sample would be 1.5 and is held at 1.
    for (std::size_t i = 0; i < got.size(); ++i) {
        const float expected[] = {0.375f, -0.75f, 1.0f}; // gain 75 is 1.5 times, clipped
        ASSERT_EQ(got[i], expected[i % 3]) << i;
    }
    // This was the only handle; the frames go on, but no more samples may arrive.
    mic.reset(); // closes
    Loop::main().stepFrames(2);
    EXPECT_EQ(got.size(), 2u * 735);

    Microphone::useNone();
    EXPECT_FALSE(Microphone::isSupported());
    EXPECT_FALSE(Microphone::getMicrophone());
    // The choice of input is shared by the whole process, so the real device is put back for later
    // tests.
    Microphone::useDevice();
}

} // namespace
