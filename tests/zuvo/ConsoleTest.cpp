// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Error.h"
#include "platform/Event.h"
#include "zuvo/Console.h"
#include "zuvo/Value.h"

using namespace zuvo;

namespace {
// Checks how Console joins a message with an optional cause and where the text then goes: the
// debug output, the log hook and the log view. The fixture gathers the first two in vectors, and a
// test that needs a view points TheConsole at its own FakeView. The cause kinds are run from a
// table, with a type that supplies its own stack trace among them; the last tests look at stacks
// captured from real calls.
struct Traced : std::runtime_error, StackTraced {
    Traced() : std::runtime_error("boom") {}
    std::string getStackTrace() const override { return "Error: boom\n\tat thrower"; }
};

// Starts hidden and counts the calls to show(), so a test can tell whether logging opened the
// window.
struct FakeView : ConsoleLogView {
    std::vector<std::pair<std::string, Level>> lines;
    bool hidden = true;
    int shown = 0;
    void appendLog(const std::string& text, Level level) override { lines.emplace_back(text, level); }
    bool isHidden() const override { return hidden; }
    void show() override {
        hidden = false;
        ++shown;
    }
};

// Captures what reaches the debug output and the hook, and restores the defaults after.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Console::DebugOutput = [this](const std::string& t) { out.push_back(t); };
        Console::LogHook = [this](int level, const std::string& t) { hooked.emplace_back(level, t); };
    }
    // The callbacks capture the fixture and TheConsole may point to a local of the test body, so
    // none of them may stay set for the next test.
    void TearDown() override {
        Console::DebugOutput = nullptr;
        Console::LogHook = nullptr;
        Console::TheConsole = nullptr;
    }
    std::vector<std::string> out;
    std::vector<std::pair<int, std::string>> hooked;
};
} // namespace

// A cause with its own stack trace adds that trace; exceptions and error events add a "Caused by"
// line. A plain event, a Value or a string adds nothing, and the message stays as it was, trailing
// space included.
TEST_F(ConsoleTest, CausesAreAppendedByKind) {
    struct Case {
        std::function<void()> log;
        std::string want;
    } cases[] = {
        {[] { Console::info("Loaded: ", Traced()); }, "Loaded: \nError: boom\n\tat thrower"},
        {[] { Console::info("Loaded: ", std::runtime_error("bad")); }, "Loaded: \nCaused by: bad"},
        {[] { Console::info("Load ", platform::IOError("no file", 2035)); },
         "Load \nCaused by: IOError #2035: no file"},
        {[] { Console::warning("Fetch failed.", platform::ErrorEvent("ioError", "refused")); },
         "Fetch failed.\nCaused by: [ErrorEvent type=\"ioError\" text=\"refused\"]"},
        {[] { Console::warning("Plain event ", platform::Event("complete")); }, "Plain event "},
        {[] { Console::info("Number ", Value(5)); }, "Number "},
        {[] { Console::warning("Text ", "cause"); }, "Text "},
        {[] { Console::info("Alone"); }, "Alone"},
        {[] { Console::error("With cause ", std::runtime_error("x")); }, "With cause \nCaused by: x"},
    };
    for (auto& c : cases) {
        // Emptied for each case, so that the size check proves one output per log call.
        out.clear();
        c.log();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.want);
    }
}

TEST_F(ConsoleTest, ExceptionPointersAreUnwrapped) {
    std::exception_ptr p;
    // Throwing and catching is how the test gets an exception_ptr; the expected text is the same
    // as for the exception passed directly.
    try {
        throw std::logic_error("inner");
    } catch (...) {
        p = std::current_exception();
    }
    Console::warning("Caught: ", p);
    EXPECT_EQ(out.at(0), "Caught: \nCaused by: inner");
}

TEST_F(ConsoleTest, HookGetsLevelsAndTheSameText) {
    Console::info("a");
    Console::warning("b");
    Console::error("c", std::runtime_error("d"));
    ASSERT_EQ(hooked.size(), 3u);
    EXPECT_EQ(hooked[0], std::make_pair(0, std::string("a")));
    EXPECT_EQ(hooked[1], std::make_pair(1, std::string("b")));
    EXPECT_EQ(hooked[2], std::make_pair(2, std::string("c\nCaused by: d")));
}

TEST_F(ConsoleTest, ThrowingHookDoesNotStopTheLogView) {
    FakeView view;
    Console::TheConsole = &view;
    // Replaces the fixture's hook, while its debug output stays in place and must still receive
    // both messages.
    Console::LogHook = [](int, const std::string&) { throw std::runtime_error("hook"); };
    Console::warning("still here");
    Console::error("shown", std::runtime_error("x"));
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[0], std::make_pair(std::string("still here"), ConsoleLogView::WARNING));
    EXPECT_EQ(view.lines[1].second, ConsoleLogView::ERROR);
    EXPECT_EQ(view.shown, 1); // error shows a hidden window
    EXPECT_EQ(out.size(), 2u);
}

// Not inlined, so that the function has a frame of its own to be found by name. The empty asm
// after the call keeps it from becoming a tail call, which would drop that frame from the stack.
__attribute__((noinline)) void logErrorFromHere() {
    Console::error("Something broke.");
    asm volatile("");
}

TEST_F(ConsoleTest, ErrorWithoutCauseAppendsTheCallersStack) {
    logErrorFromHere();
    ASSERT_EQ(out.size(), 1u);
    const std::string& text = out[0];
    ASSERT_EQ(text.rfind("Something broke.", 0), 0u);
    // Without a captured stack the text is the bare message, and there are no frames to check.
    if (text == "Something broke.") GTEST_SKIP() << "no stack capture here";
    // The message has 16 characters and a newline follows, so the first frame starts at 17 and
    // runs to the next newline, or to the end of the text if there is none.
    std::string firstFrame = text.substr(17, text.find('\n', 17) - 17);
    EXPECT_NE(firstFrame.find("logErrorFromHere"), std::string::npos) << text;
    // "\tat function [program]"
    EXPECT_EQ(firstFrame.rfind("\tat logErrorFromHere() [", 0), 0u) << firstFrame;
    EXPECT_EQ(firstFrame.back(), ']') << firstFrame;
    // The logger's own frames must be left out, so that the trace starts at the code that logged.
    EXPECT_EQ(text.find("Console::error"), std::string::npos) << text;
    EXPECT_EQ(text.find("Console::log"), std::string::npos) << text;
    EXPECT_EQ(hooked.at(0).second, text);
}

__attribute__((noinline)) void traceFromHere(int lines) {
    Console::stackTrace(lines);
    asm volatile("");
}

TEST_F(ConsoleTest, StackTraceCountsItsOwnFrameAndSkipsTheHook) {
    FakeView view;
    Console::TheConsole = &view;
    traceFromHere(3);
    ASSERT_EQ(out.size(), 1u);
    // A stack trace goes to the debug output and the view, but not to the hook.
    EXPECT_TRUE(hooked.empty());
    if (out[0].empty()) GTEST_SKIP() << "no stack capture here";
    // Three lines counted with the frame of stackTrace, which is then dropped: two remain.
    EXPECT_EQ(std::count(out[0].begin(), out[0].end(), '\n'), 1) << out[0];
    EXPECT_NE(out[0].find("traceFromHere"), std::string::npos) << out[0];
    EXPECT_EQ(out[0].find("stackTrace"), std::string::npos) << out[0];
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0].second, ConsoleLogView::STACK);
}
