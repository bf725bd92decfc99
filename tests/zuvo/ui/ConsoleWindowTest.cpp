// SPDX-License-Identifier: GPL-3.0-or-later
// The debug console: its command registry, command lines, history, completion, the
// opening gestures and how the log reaches it. Each test runs in its own process (ctest),
// so "before init" is a fresh start.
#include <gtest/gtest.h>

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "platform/vector/Overlay.h"
#include "zuvo/Console.h"
#include "zuvo/app/AppBase.h"
#include "zuvo/graphic/GraphicUtil.h"
#include "zuvo/ui/ConsoleWindow.h"

#include <sstream>

using namespace zuvo;

namespace {
// Lines logged through the hook, their first line only (error appends the caller's stack).
struct Logged {
    // Filled by the hook in logging order; tests either compare the whole batch through take() or
    // look at single entries.
    std::vector<std::string> lines;
    Logged() {
        platform::Loop::main().setHeadless(true);
        // The console lays itself out from these, so they are set before console() makes the
        // window. At 1024 high its height is 0.2 * 1024 = 204.8, a number the dump and pointer
        // tests rely on.
        AppBase::ScreenWidth = 768;
        AppBase::ScreenHeight = 1024;
        Console::DebugOutput = [](const std::string&) {};
        // The hook holds this object's address, so a Logged must outlive the logging it watches;
        // the destructor takes the hook away. Text without a newline is kept whole, as find then
        // gives npos.
        Console::LogHook = [this](int, const std::string& text) { lines.push_back(text.substr(0, text.find('\n'))); };
    }
    ~Logged() {
        Console::LogHook = nullptr;
        Console::DebugOutput = nullptr;
    }
    // Empties the list as it hands it over, so the next expectation sees only lines logged after
    // this call.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// Console::window() is null until init() has run, so tests reach the window through here before
// they use it.
ConsoleWindow& console() {
    Console::init();
    return *Console::window();
}

using Lines = std::vector<std::string>;
} // namespace

TEST(Console, AddCommandsBeforeInitRegistersNothing) {
    Logged log;
    bool ran = false;
    Console::addCommands({{"early", {"", "Too early", [&](const Lines&) { ran = true; }}}});
    Console::show(); // no window: nothing happens
    EXPECT_EQ(Console::window(), nullptr);
    auto& c = console();
    EXPECT_EQ(c.Commands.count("early"), 0u);
    // The name was offered before init() and is not remembered for later. The typed line itself
    // does not go through LogHook, which is why a single line is expected below.
    c.handleInput("early");
    EXPECT_FALSE(ran);
    EXPECT_EQ(log.take(), (Lines{"Unknown command: early"}));
}

TEST(Console, ParameterDescriptionsGiveTheLimits) {
    struct Case {
        const char* params;
        // A max of -1 means no upper limit.
        int min, max;
    } cases[] = {
        {"", 0, 0},          {"[commandname]", 0, 1},     {"name value", 2, 2},        {"name [value]", 1, 2},
        {"name ...", 1, -1}, {"name [value] ...", 2, -1}, {"  name   [value] ", 1, 2},
    };
    // Brackets lower the minimum, so "name [value]" gives 1 to 2. With a closing "..." the
    // bracketed word counts towards the minimum again: "name [value] ..." gives 2 and no limit.
    // Extra spaces make no difference.
    for (auto& c : cases)
        EXPECT_EQ(ConsoleWindow::paramLimits(c.params), std::make_pair(c.min, c.max)) << '"' << c.params << '"';
}

TEST(Console, NamesInAnyCaseAndArgumentCounts) {
    Logged log;
    auto& c = console();
    Lines got;
    Console::addCommands({{"Echo", {"first [second] ...", "Echoes", [&](const Lines& a) { got = a; }}}});
    // Registered as "Echo" and typed as "ECHO": the lookup ignores case, and the help list below
    // shows the name in lower case.
    c.handleInput("ECHO One two Three");
    EXPECT_EQ(got, (Lines{"One", "two", "Three"})); // arguments keep their case
    c.handleInput("echo");
    // The three arguments of the earlier call are still there; a run without arguments would have
    // left got empty.
    EXPECT_EQ(got.size(), 3u); // too few: not run
    // Drops what the refused call logged, so that at(0) and at(1) below are the lines of HELP.
    log.take();

    c.handleInput("HELP");
    EXPECT_EQ(log.lines.at(0), "All console commands:");
    // The names come sorted on one line, with the added echo among the built-in ones.
    EXPECT_EQ(log.lines.at(1), "clearconsole collectgarbage dumpdisplay echo help memoryusage systemcapabilities");
    log.take();
    c.handleInput("help HELP");
    EXPECT_EQ(log.take(), (Lines{"Syntax: help [commandname]", "Lists commands, or describes the given command"}));
    c.handleInput("help a b");
    EXPECT_EQ(log.take(), (Lines{"Incorrect number of arguments", "Syntax: help [commandname]",
                                 "Lists commands, or describes the given command"}));
    c.handleInput("help nothing");
    EXPECT_EQ(log.take(), (Lines{"Unknown command: nothing"}));

    // A handler's exception is logged and the console carries on.
    Console::addCommands({{"boom", {"", "Throws", [](const Lines&) { throw std::runtime_error("bang"); }}}});
    c.handleInput("boom");
    // "bang" is not in this line because the hook cuts the text at its first newline.
    EXPECT_EQ(log.take(), (Lines{"Exception in console command: "}));
    c.handleInput("memoryusage");
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Memory use in bytes: ", 0), 0u);
    // 21 is the length of "Memory use in bytes: ", so the number starts there.
    EXPECT_GT(std::stoll(lines[0].substr(21)), 1000000); // resident bytes of a real process
}

TEST(Console, History) {
    Logged log;
    auto& c = console();
    auto& loop = platform::Loop::main();
    c.historyUp(); // empty history: nothing
    EXPECT_EQ(c.Input->getInput(), "");

    c.handleInput("help");
    c.handleInput("help");
    c.handleInput("clearconsole"); // echoed, then the log is emptied
    c.handleInput("   ");
    // The repeated help is stored once and the line of spaces not at all.
    EXPECT_EQ(c.CommandHistory, (Lines{"help", "clearconsole"}));
    EXPECT_EQ(c.Log->Text->text(), ""); // the line of spaces was not echoed

    // An unfinished line with the caret inside it: stepping through the history must bring back
    // the text, and the caret goes to the end rather than to 1.
    c.Input->setInput("hel");
    c.Input->setCaretIndex(1);
    c.historyUp();
    EXPECT_EQ(c.Input->getInput(), "clearconsole");
    EXPECT_EQ(c.Input->Text->caretIndex(), 1); // the caret moves on the next frame
    // Runs the postponed caret move; 12 is the length of "clearconsole".
    loop.stepFrames(1);
    EXPECT_EQ(c.Input->Text->caretIndex(), 12);
    c.historyUp();
    c.historyUp(); // past the oldest: stays there
    EXPECT_EQ(c.Input->getInput(), "help");
    c.historyDown();
    EXPECT_EQ(c.Input->getInput(), "clearconsole");
    c.historyDown(); // back to what was being typed
    EXPECT_EQ(c.Input->getInput(), "hel");
    c.historyDown();
    EXPECT_EQ(c.Input->getInput(), "hel");
    loop.stepFrames(1);
    EXPECT_EQ(c.Input->Text->caretIndex(), 3);
}

TEST(Console, TabCompletesNames) {
    Logged log;
    auto& c = console();
    c.Input->setInput("c");
    // Both matches share no more than the typed "c", so the input stays and the candidates are
    // logged.
    c.complete();
    EXPECT_EQ(c.Input->getInput(), "c");
    EXPECT_EQ(log.take(), (Lines{"clearconsole collectgarbage"}));
    c.Input->setInput("He");
    // A single match replaces the typed text with the registered spelling and a space, ready for
    // arguments. Here the caret moves at once, without a frame step.
    c.complete();
    EXPECT_EQ(c.Input->getInput(), "help ");
    EXPECT_EQ(c.Input->Text->caretIndex(), 5);
    c.Input->setInput("help me");
    // Past the first space there is no command name left to complete.
    c.complete();
    EXPECT_EQ(c.Input->getInput(), "help me");
    c.Input->setInput("");
    c.complete();
    // Covers the three completions above: a single match, a line with arguments and an empty input
    // all log nothing.
    EXPECT_TRUE(log.lines.empty());
    c.Input->setInput("zz");
    c.complete();
    EXPECT_EQ(log.take(), (Lines{"No matches"}));
    // Several names sharing more than the typed prefix: the input grows to the shared part.
    Console::addCommands({{"memoryleak", {"", "", nullptr}}});
    c.Input->setInput("me");
    c.complete();
    EXPECT_EQ(c.Input->getInput(), "memory");
    EXPECT_EQ(log.take(), (Lines{"memoryleak memoryusage"}));
}

TEST(Console, ErrorsShowTheWindowOtherLinesDoNot) {
    Logged log;
    auto& c = console();
    auto& overlay = *platform::vector::Overlay::main().container();
    EXPECT_FALSE(c.Shown);
    Console::info("just saying");
    Console::warning("careful");
    EXPECT_FALSE(c.Shown);
    EXPECT_FALSE(overlay.contains(&c));
    // An error opens the window by itself and gives its input the focus.
    Console::error("broken");
    EXPECT_TRUE(c.Shown);
    EXPECT_TRUE(overlay.contains(&c));
    EXPECT_TRUE(c.Input->HasFocus);
    // Each line in its level's colour.
    auto& text = *c.Log->Text;
    auto colorOf = [&](const std::string& s) {
        int at = int(text.text().find(s));
        // The fallback colour makes a range without a colour fail the comparison instead of
        // throwing.
        return text.getTextFormat(at, at + int(s.size())).color.value_or(0x123456);
    };
    EXPECT_EQ(colorOf("just saying"), Console::InfoColor);
    EXPECT_EQ(colorOf("careful"), Console::WarningColor);
    EXPECT_EQ(colorOf("broken"), Console::ErrorColor);
    Console::hide();
    EXPECT_FALSE(c.Shown);
    EXPECT_FALSE(c.Input->HasFocus);
    EXPECT_FALSE(overlay.contains(&c));
    // An exception that escapes a listener reaches the log as an uncaught error.
    auto& loop = platform::Loop::main();
    // Kept in a variable because removeEventListener needs the same listener again.
    platform::Listener thrower([](platform::Event&) { throw std::runtime_error("oops"); });
    loop.addEventListener("poke", thrower);
    platform::Event poke("poke");
    // safeDispatch catches what the listener throws and logs it as an error, which also reopens
    // the window hidden above.
    loop.safeDispatch(poke);
    loop.removeEventListener("poke", thrower);
    EXPECT_EQ(log.lines.back(), "Uncaught error: ");
    EXPECT_NE(text.text().find("poke: oops"), std::string::npos);
    EXPECT_TRUE(c.Shown);
}

TEST(Console, HotCornerTaps) {
    Logged log;
    auto& c = console();
    // With a manual clock the gaps between taps are exact, so the 300 ms limit can be tested on
    // its edge.
    platform::Clock::setManual(true);
    auto taps = [&](double gap, double x, double y) {
        Console::HotCornerClicks = 0;
        // A long pause keeps the first tap from counting as a quick follower of the previous
        // series.
        platform::Clock::advance(1000);
        // The first two taps lie outside the corner on purpose: only the place of the third
        // decides whether the window opens.
        Console::hotCornerTap(100, 100);
        platform::Clock::advance(gap);
        Console::hotCornerTap(100, 100);
        platform::Clock::advance(gap);
        Console::hotCornerTap(x, y);
    };
    Console::HotCornerSize = 10;
    taps(300, 5, 5); // gaps of exactly 300 ms are not quick
    EXPECT_FALSE(c.Shown);
    taps(100, 50, 50); // outside the corner while hidden: nothing
    EXPECT_FALSE(c.Shown);
    taps(100, 5, 5);
    EXPECT_TRUE(c.Shown);
    platform::Clock::advance(100);
    // Called directly, since taps() would reset the count and begin a new series.
    Console::hotCornerTap(5, 5); // a fourth quick tap does nothing
    EXPECT_TRUE(c.Shown);
    taps(100, 50, 50); // shown: three quick taps anywhere hide it
    EXPECT_FALSE(c.Shown);
}

TEST(Console, TildeKeyTogglesAndTheWindowKeepsItsPresses) {
    Logged log;
    auto& c = console();
    auto& loop = platform::Loop::main();
    int pressesBelow = 0;
    platform::Listener game([&](platform::Event&) { ++pressesBelow; });
    // Stands for the app under the console: it counts the presses that the window lets through.
    loop.addEventListener(platform::PointerEvent::POINTER_DOWN, game);
    Console::setTildeTrigger();
    loop.injectKey(platform::KeyboardEvent::BACKQUOTE, 96);
    EXPECT_TRUE(c.Shown);
    // The key press and the typed character arrive separately, so the character has to be refused
    // by the input even though the key has already toggled the window.
    loop.injectText("`help");
    EXPECT_EQ(c.Input->getInput(), "help"); // the backquote is never typed
    // False means the key was consumed; Enter also runs the typed command, as the log shows.
    EXPECT_FALSE(loop.injectKey(platform::KeyboardEvent::ENTER, 13));
    EXPECT_NE(c.Log->Text->text().find("All console commands:"), std::string::npos);
    // The window reaches down to 204.8, so y = 50 hits it and y = 500 does not.
    loop.injectPointer(platform::PointerEvent::POINTER_DOWN, 0, 100, 50);
    loop.injectPointer(platform::PointerEvent::POINTER_UP, 0, 100, 50);
    EXPECT_EQ(pressesBelow, 0);
    loop.injectPointer(platform::PointerEvent::POINTER_DOWN, 0, 100, 500); // below the window
    loop.injectPointer(platform::PointerEvent::POINTER_UP, 0, 100, 500);
    EXPECT_EQ(pressesBelow, 1);
    // The input has the focus here, yet the backquote key still gets through to the toggle.
    loop.injectKey(platform::KeyboardEvent::BACKQUOTE, 96);
    EXPECT_FALSE(c.Shown);
    loop.injectPointer(platform::PointerEvent::POINTER_DOWN, 0, 100, 50); // hidden: the game gets it
    loop.injectPointer(platform::PointerEvent::POINTER_UP, 0, 100, 50);
    EXPECT_EQ(pressesBelow, 2);
    Console::setTildeTrigger(false);
    loop.injectKey(platform::KeyboardEvent::BACKQUOTE, 96);
    EXPECT_FALSE(c.Shown);
    loop.removeEventListener(platform::PointerEvent::POINTER_DOWN, game);
}

TEST(Console, DumpDisplayDescribesTheOverlayOnTheClipboard) {
    Logged log;
    auto& c = console();
    // The window is in the overlay only while shown, so without this the dump would not contain
    // it.
    Console::show();
    c.handleInput("dumpdisplay");
    std::string text = platform::Clipboard::getText();
    auto line = [&](int n) {
        std::istringstream in(text);
        std::string l;
        for (int i = 0; i <= n; ++i) std::getline(in, l);
        return l;
    };
    EXPECT_EQ(line(0), "Group \"overlay\"(x=0, y=0, w=768, h=204.8) 1 children:");
    // Each level of the tree is indented by one more space.
    EXPECT_EQ(line(1), " ConsoleWindow \"Console\"(x=0, y=0, w=768, h=204.8) 2 children:");
    EXPECT_EQ(line(2).rfind("  ZuvoLog \"log\"(x=0, y=0, w=768, h=", 0), 0u) << line(2);
    EXPECT_EQ(text.back(), '\n');
    // The probe: the topmost thing under a point of the input, then each parent up to the root.
    std::string probe = GraphicUtil::probeDisplayList(*platform::vector::Overlay::main().container(), 50, 200);
    // y = 200 falls in the input, which spans 184.8 to 204.8.
    EXPECT_EQ(probe.substr(0, probe.find('(')), "Shape \"border\""); // the input's frame lies over its text
    EXPECT_NE(probe.find("\nZuvoTextField \"input\"(x=0, y=0, w=768, h=20)\nConsoleWindow \"Console\""),
              std::string::npos)
        << probe;
    // The chain ends with the root, so nothing may follow its line.
    EXPECT_EQ(probe.substr(probe.rfind("Group")), "Group \"overlay\"(x=0, y=0, w=768, h=204.8)\n");
    EXPECT_EQ(GraphicUtil::probeDisplayList(*platform::vector::Overlay::main().container(), 50, 500), "");
}

TEST(Console, LayoutAndResize) {
    Logged log;
    auto& c = console();
    EXPECT_EQ(c.Width, 768);
    EXPECT_DOUBLE_EQ(c.Height, 0.2 * 1024);
    EXPECT_DOUBLE_EQ(c.Log->Height, c.Height - 18);
    // The input starts at 184.8 while the log ends at 186.8, so the two overlap by 2 pixels.
    EXPECT_DOUBLE_EQ(c.Input->y(), c.Height - 20);
    EXPECT_EQ(c.Input->Text->x(), 0); // no margin
    // The screen size is changed before the event goes out, and both carry the same numbers.
    AppBase::ScreenWidth = 1000;
    AppBase::ScreenHeight = 600;
    platform::ResizeEvent resize(1000, 600);
    platform::Loop::main().safeDispatch(resize);
    EXPECT_EQ(c.Width, 1000);
    // At 1000 x 600 the window takes 0.3 of the height, 180, instead of the 0.2 it took at 768 x
    // 1024.
    EXPECT_DOUBLE_EQ(c.Height, 0.3 * 600);
    EXPECT_EQ(c.Input->Width, 1000);
}
