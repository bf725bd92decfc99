// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the desktop offers the parents' settings: a microphone found on the machine, or
// the headless one of --mic; found once, logged with its name, remembered.
#include <gtest/gtest.h>

#include "kiwabi/shell/DesktopOptions.h"
#include "zuvo/Console.h"

using kiwabi::DesktopOptions;

// Runs command lines through parse and microphoneCheck, which takes the search of the machine as a
// callback and returns the function that answers. Counting the searches and catching the log
// through Console::LogHook shows that two calls lead to one log line and at most one search.
TEST(MicrophoneCheck, HeadlessRunsNeedMicAndWindowsAskTheMachine) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> machine; // what the sound layer finds
        bool has;
        const char* logged;
    };
    const Case cases[] = {
        {{"--headless"}, "USB Mic", false, "No microphone in a headless run"},
        {{"--headless", "--mic"}, std::nullopt, true, "Microphone: the headless one (--mic)"},
        {{"--headless", "--mic-file", "m.wav"}, std::nullopt, true, "Microphone: the headless one, hearing m.wav"},
        {{}, "USB Mic", true, "Microphone: USB Mic"},
        {{}, std::nullopt, false, "No microphone found: names cannot be recorded"},
        {{"--mic"}, std::nullopt, true, "No microphone found; --mic reports one anyway"},
    };
    std::vector<std::string> log;
    zuvo::Console::LogHook = [&log](int, const std::string& text) { log.push_back(text); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        log.clear();
        int asked = 0;
        auto has = DesktopOptions::parse(c.args).microphoneCheck([&] {
            ++asked;
            return c.machine;
        });
        EXPECT_EQ(has(), c.has);
        EXPECT_EQ(has(), c.has);
        EXPECT_LE(asked, 1) << "found once";
        bool headless = !c.args.empty() && c.args[0] == "--headless";
        // In a windowed run --mic does not skip the search: the machine is asked, and the log
        // tells that nothing was found.
        EXPECT_EQ(asked, headless ? 0 : 1) << "a headless run never asks the machine";
        ASSERT_EQ(log.size(), 1u);
        // rfind from position 0 tests for a prefix, so the logged line may go on after the
        // expected words.
        EXPECT_EQ(log[0].rfind(c.logged, 0), 0u) << log[0];
    }
    // The hook refers to the local log, so it is taken off before that goes.
    zuvo::Console::LogHook = nullptr;
}

TEST(MicrophoneCheck, TheHelpSaysWhereParentsFindTheSettings) {
    std::string help = DesktopOptions::usage();
    EXPECT_NE(help.find("settings button"), std::string::npos);
    EXPECT_NE(help.find("microphone"), std::string::npos);
}
