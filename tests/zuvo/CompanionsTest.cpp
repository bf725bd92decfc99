// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"
#include "zuvo/EventTracker.h"
#include "zuvo/Future.h"
#include "zuvo/MultiWait.h"
#include "zuvo/NextFrameFunctor.h"

using namespace zuvo;

// Exercises four small helpers: a tracker that removes the listeners it recorded, a callback
// holder, a counter that completes when its pending work is done, and a call deferred to the next
// frame. The first three are driven directly with counters or a stored value. The deferred call
// needs a loop, so its tests share a fixture with a headless one and step the frames by hand.
TEST(EventTracker, ClearRemovesEveryRecordedListenerWithItsCaptureFlag) {
    platform::EventDispatcher a, b;
    EventTracker tracker;
    int calls = 0;
    platform::Listener l([&](platform::Event&) { ++calls; });
    platform::Listener other([&](platform::Event&) { calls += 100; });
    tracker.listen(a, "down", l);
    tracker.listen(a, "up", l, false, 5);
    tracker.listen(b, "down", l, true);
    a.addEventListener("down", other); // not tracked: stays
    EXPECT_EQ(tracker.size(), 3u);
    EXPECT_TRUE(b.hasEventListener("down"));

    platform::Event down("down"), up("up");
    a.dispatchEvent(down);
    a.dispatchEvent(up);
    // "down" reaches both listeners (1 + 100) and "up" only the tracked one (1), which makes 102.
    EXPECT_EQ(calls, 102);

    tracker.clear();
    EXPECT_EQ(tracker.size(), 0u);
    EXPECT_FALSE(a.hasEventListener("up"));
    EXPECT_FALSE(b.hasEventListener("down"));
    a.dispatchEvent(down);
    // Only the untracked listener still answers "down", so the count grows by exactly 100.
    EXPECT_EQ(calls, 202);
}

TEST(Future, PassesTheValueToItsCallback) {
    Value got;
    Future f([&](const Value& v) { got = v; });
    f.result(Value("done"));
    EXPECT_EQ(got, Value("done"));
    Future empty;
    empty.result(Value(1)); // no callback: nothing happens
}

TEST(MultiWait, CompletesOnceWhenNothingIsPending) {
    int done = 0;
    MultiWait none;
    none.begin([&] { ++done; });
    EXPECT_EQ(done, 1);
    none.done(); // already completed and cleared
    EXPECT_EQ(done, 1);

    MultiWait two;
    two.wait();
    two.wait();
    // Two waits are open, so begin only stores the callback; the second done() below runs it.
    two.begin([&] { ++done; });
    EXPECT_EQ(done, 1);
    two.done();
    EXPECT_EQ(done, 1);
    two.done();
    EXPECT_EQ(done, 2);
    // A surplus done() must not complete again, and the callback has been let go by then.
    two.done();
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(two.OnComplete);

    // Work that finishes before begin: begin completes at once.
    MultiWait early;
    early.wait();
    early.done();
    early.begin([&] { ++done; });
    EXPECT_EQ(done, 3);
}

namespace {
// The log hook collects into a member, so TearDown has to unset it before the fixture goes; debug
// output is swallowed to keep the test run quiet.
class NextFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop.setHeadless(true);
        Console::DebugOutput = [](const std::string&) {};
        Console::LogHook = [this](int level, const std::string& t) { logged.emplace_back(level, t); };
    }
    void TearDown() override {
        Console::DebugOutput = nullptr;
        Console::LogHook = nullptr;
        loop.setHeadless(false);
    }
    platform::Loop loop;
    std::vector<std::pair<int, std::string>> logged;
};
} // namespace

TEST_F(NextFrameTest, CallsOnceWithItsArgumentOnTheNextFrame) {
    std::vector<Value> got;
    // A weak pointer watches the functor's life without extending it: alive while it waits for the
    // frame, gone once it has run and its listener is off the loop.
    std::weak_ptr<NextFrameFunctor> weak =
        NextFrameFunctor::call([&](const Value& v) { got.push_back(v); }, Value(7), &loop);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(weak.expired()); // kept alive by its registration
    loop.stepFrames(1);
    EXPECT_EQ(got, std::vector<Value>{Value(7)});
    loop.stepFrames(2);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(loop.hasEventListener(platform::Loop::ENTER_FRAME));
}

TEST_F(NextFrameTest, ThrowingCallbackIsLogged) {
    NextFrameFunctor::call([](const Value&) { throw std::runtime_error("bad arg"); }, Value(), &loop);
    loop.stepFrames(1);
    ASSERT_EQ(logged.size(), 1u);
    // Level 2 is an error; the exception ends in the log and does not escape from stepFrames.
    EXPECT_EQ(logged[0].first, 2);
    EXPECT_EQ(logged[0].second, "Exception in NextFrame callback: \nCaused by: bad arg");
}
