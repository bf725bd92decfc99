// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Random.h"

using namespace platform;

TEST(Clock, ManualModeStandsStillAndSwitchingKeepsTheReading) {
    ASSERT_FALSE(Clock::isManual());
    double before = Clock::nowExact();
    Clock::advance(5000); // ignored on the real clock
    EXPECT_LT(Clock::nowExact() - before, 5000);
    Clock::setManual(true);
    double t = Clock::nowExact();
    EXPECT_GE(t, before);
    EXPECT_EQ(Clock::nowExact(), t);
    Clock::advance(250.5);
    Clock::advance(-100); // a clock never runs backwards by advancing
    EXPECT_EQ(Clock::nowExact(), t + 250.5);
    Clock::setTime(10000.75);
    EXPECT_EQ(Clock::now(), 10000);
    EXPECT_EQ(getTimer(), 10000);
    Clock::setManual(false);
    EXPECT_GE(Clock::nowExact(), 10000.75); // leaving manual mode continues from its reading
    EXPECT_LT(Clock::nowExact(), 10000.75 + 60000);
}

TEST(Random, UniformInUnitIntervalAndReproducibleWithASeed) {
    setRandomSeed(42);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) first.push_back(platform::random());
    setRandomSeed(42);
    std::set<double> distinct;
    int low = 0;
    for (int i = 0; i < 1000; ++i) {
        double r = platform::random();
        EXPECT_EQ(r, first[i]);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        distinct.insert(r);
        low += r < 0.5;
    }
    EXPECT_GT(distinct.size(), 990u);
    EXPECT_GT(low, 400); // roughly half below one half
    EXPECT_LT(low, 600);
    setRandomSeed(43);
    EXPECT_NE(platform::random(), first[0]);
}

TEST(Clipboard, KeepsTextWithoutAVideoSystem) {
    Clipboard::setText("snow \xE2\x9D\x84");
    EXPECT_TRUE(Clipboard::hasText());
    EXPECT_EQ(Clipboard::getText(), "snow \xE2\x9D\x84");
    Clipboard::setText("");
    EXPECT_FALSE(Clipboard::hasText());
}

// Exported, so the stack shows its name.
[[gnu::noinline]] std::vector<std::string> captureFromHere() { return captureStack(); }

[[gnu::noinline]] std::vector<StackFrame> framesFromHere() {
    return captureFrames();
}
[[gnu::noinline]] std::vector<std::string> skipOneFromHere() {
    auto stack = captureStack(1);
    asm volatile(""); // no tail call: this frame stays to be skipped
    return stack;
}

TEST(Debug, StackCaptureNamesTheCaller) {
    auto stack = captureFromHere();
    ASSERT_FALSE(stack.empty());
    EXPECT_NE(stack[0].find("captureFromHere"), std::string::npos) << stack[0];
    EXPECT_EQ(stack[0].find("captureStack"), std::string::npos) << stack[0];
    EXPECT_EQ(captureStack(0, 2).size(), 2u);
    EXPECT_TRUE(captureStack(0, 0).empty());
    // The frames themselves: the caller's demangled name, its offset, the program it lies in.
    auto frames = framesFromHere();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].function.rfind("framesFromHere()", 0), 0u) << frames[0].raw;
    EXPECT_EQ(frames[0].offset.rfind("+0x", 0), 0u) << frames[0].raw;
    EXPECT_FALSE(frames[0].module.empty());
    EXPECT_EQ(frames[0].raw.rfind(frames[0].module, 0), 0u) << frames[0].raw;
    auto skipped = skipOneFromHere(); // from the test itself
    ASSERT_FALSE(skipped.empty());
    EXPECT_NE(skipped[0].find("StackCaptureNamesTheCaller"), std::string::npos) << skipped[0];
}

namespace outer {
struct Inner {};
template <class T> struct Box {};
} // namespace outer

TEST(Debug, NamesAsTheSourceSpellsThem) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {demangle(typeid(outer::Inner).name()), "outer::Inner"},
        {demangle("_ZN8platform12captureStackEii"), "platform::captureStack(int, int)"},
        {demangle("not a mangled name"), "not a mangled name"},
        {demangle(""), ""},
        {demangle(nullptr), ""},
        {className(typeid(outer::Inner)), "Inner"},
        {className(typeid(int)), "int"},
        {className(typeid(outer::Box<outer::Inner>)), "Box<outer::Inner>"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}
