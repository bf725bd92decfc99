// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's microphones as SDL's drivers report them: the "disk" driver's one input
// (it reads a file) counts, the "dummy" driver's silent one does not.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/audio/CaptureDevices.h"

using platform::audio::CaptureDevices;

namespace {

// Runs the check under the named driver, then puts the environment back.
template <class F> void withDriver(const char* driver, F check) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", driver, 1);
    check();
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST(CaptureDevices, CountsRealInputsOnlyAndLeavesSdlAudioAsItFoundIt) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    withDriver("disk", [] {
        auto names = CaptureDevices::names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_FALSE(names[0].empty());
        EXPECT_EQ(CaptureDevices::first(), names[0]);
    });
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the audio layer is stopped again";
    withDriver("dummy", [] {
        EXPECT_TRUE(CaptureDevices::names().empty());
        EXPECT_FALSE(CaptureDevices::first());
    });
    withDriver("no-such-driver", [] { EXPECT_TRUE(CaptureDevices::names().empty()); });
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(CaptureDevices, AskingWhileTheOutputRunsKeepsItRunning) {
    withDriver("disk", [] {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
        EXPECT_EQ(CaptureDevices::names().size(), 1u);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the output's audio layer stays up";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
}

} // namespace
