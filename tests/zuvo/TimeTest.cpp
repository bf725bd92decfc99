// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"

using namespace zuvo;

namespace {
// A clock of its own on a headless loop. At 4 frames per second FrameTime is 0.25, whose
// sums are exact, so due times and call times can be compared exactly.
class TimeTest : public ::testing::Test {
protected:
    // Checks the frame-driven clock: delayed and repeating calls, next-frame calls, frame
    // listeners, pausing and the shared instance. Most tests build a clock that does not hook
    // itself to the loop and push it on by hand, one fixed FrameTime per update. Callbacks note
    // the clock time of their calls in a shared list, and console messages go to another. Real
    // time comes from the platform clock, which moves only when a test advances it, so game time
    // and real time can be told apart.
    void SetUp() override {
        loop.setHeadless(true);
        platform::Clock::setTime(0);
        Console::DebugOutput = [](const std::string&) {};
        Console::LogHook = [this](int level, const std::string& t) { logged.emplace_back(level, t); };
    }
    void TearDown() override {
        // These static hooks must be dropped before the fixture goes, as the log hook captures it.
        Console::DebugOutput = nullptr;
        Console::LogHook = nullptr;
        loop.setHeadless(false);
    }
    std::unique_ptr<Time> makeClock(double fps) {
        // The rate must be set before the clock is built, as the tests rely on FrameTime following
        // it. Passing false leaves every update to the test.
        loop.setFrameRate(fps);
        return std::make_unique<Time>(false, &loop);
    }
    void frames(Time& t, int n) {
        for (int i = 0; i < n; ++i) t.frameUpdate();
    }
    // A callback that records the clock time of each call under a name.
    TimeCallback recorder(Time& t, const std::string& name) {
        // Holds the clock by reference, so the clock must outlive the callback; the name is
        // copied.
        return TimeCallback([this, &t, name] { calls.emplace_back(name, t.getCurrTime()); });
    }
    std::vector<double> timesOf(const std::string& name) const {
        std::vector<double> out;
        for (auto& [n, at] : calls)
            if (n == name) out.push_back(at);
        return out;
    }
    bool loggedStartingWith(int level, const std::string& prefix) const {
        for (auto& [l, t] : logged)
            if (l == level && t.rfind(prefix, 0) == 0) return true;
        return false;
    }

    // Outlives each test's clock, which is a local built with a pointer to it.
    platform::Loop loop;
    std::vector<std::pair<std::string, double>> calls;
    std::vector<std::pair<int, std::string>> logged;
};
} // namespace

TEST_F(TimeTest, HalfSecondCallComesWhenTheSummedFrameTimesReachIt) {
    auto t = makeClock(60);
    EXPECT_DOUBLE_EQ(Time::FrameTime, 1.0 / 60);
    // The update at which a running sum of FrameTime first reaches 0.5.
    int expected = 0;
    // Adding 1/60 repeatedly rounds, so 0.5 may be reached at update 30 or 31. The same sum is run
    // here instead of fixing a number.
    for (double sum = 0; sum < 0.5; sum += Time::FrameTime) ++expected;
    ASSERT_TRUE(expected == 30 || expected == 31);

    int calledAt = 0, update = 0;
    t->doCallAfter([&] { calledAt = update; }, 0.5);
    while (update < 40) {
        // Raised before the update, so the callback sees the number of the update that runs it.
        ++update;
        platform::Clock::advance(5000); // real time does not matter
        t->frameUpdate();
    }
    EXPECT_EQ(calledAt, expected);
}

TEST_F(TimeTest, SchedulingAgainReplacesAndNegativeTimeOnlyCancels) {
    auto t = makeClock(4);
    TimeCallback a = recorder(*t, "a"), b = recorder(*t, "b");
    t->doCallAfter(a, 1);
    // Same callback object, so this replaces the call due at 1 instead of adding a second.
    t->doCallAfter(a, 2);
    t->doCallAfter(b, 0.5);
    // Removes the pending call and schedules nothing.
    t->doCallAfter(b, -1);
    EXPECT_TRUE(t->isCallPending(a));
    EXPECT_FALSE(t->isCallPending(b));
    // Three seconds, well past both due times, so a leftover call would show up.
    frames(*t, 12);
    EXPECT_EQ(timesOf("a"), std::vector<double>{2.0});
    EXPECT_TRUE(timesOf("b").empty());
    EXPECT_FALSE(t->isCallPending(a));
}

TEST_F(TimeTest, RepeatsKeepTheirRhythmAndCountDown) {
    auto t = makeClock(4);
    // Every 0.375 s: due at 0.375, 0.75, 1.125, 1.5, ... Each call comes at the first frame at
    // or after its due time; a delay counted from the call itself would give 0.5, 1.0, 1.5.
    t->doCallAfter(recorder(*t, "three"), 0.375, 3);
    TimeCallback forever = recorder(*t, "forever");
    // A count of 0 repeats until cancelled. The callback is kept in a variable because cancelling
    // needs the same one.
    t->doCallAfter(forever, 0.375, 0);
    frames(*t, 12); // 3 s
    EXPECT_EQ(timesOf("three"), (std::vector<double>{0.5, 0.75, 1.25}));
    // Due at 1.875 runs at 2.0, due at 2.625 runs at 2.75: lateness does not add up.
    EXPECT_EQ(timesOf("forever"), (std::vector<double>{0.5, 0.75, 1.25, 1.5, 2.0, 2.25, 2.75, 3.0}));
    t->doCancelCall(forever);
    frames(*t, 8);
    // Uncancelled, these two seconds would have brought five more calls.
    EXPECT_EQ(timesOf("forever").size(), 8u);
}

TEST_F(TimeTest, EqualDueTimesRunNewestFirstOthersByDueTime) {
    auto t = makeClock(4);
    // Scheduled out of order on purpose: the due time decides, and insertion order matters only
    // between equals.
    t->doCallAfter(recorder(*t, "late"), 0.75);
    t->doCallAfter(recorder(*t, "first"), 0.5);
    t->doCallAfter(recorder(*t, "second"), 0.5);
    t->doCallAfter(recorder(*t, "third"), 0.5);
    t->doCallAfter(recorder(*t, "early"), 0.25);
    frames(*t, 3);
    std::vector<std::string> order;
    for (auto& c : calls) order.push_back(c.first);
    EXPECT_EQ(order, (std::vector<std::string>{"early", "third", "second", "first", "late"}));
}

TEST_F(TimeTest, CallsMayRescheduleThemselvesAndZeroDelayRunsInTheSameFrame) {
    auto t = makeClock(4);
    int selfCalls = 0;
    // Declared first and assigned after, so the lambda can refer to the very callback that is
    // scheduled.
    TimeCallback self;
    self = TimeCallback([&] {
        // Runs at 0.5, 1.0 and 1.5; the third run schedules nothing.
        if (++selfCalls < 3) t->doCallAfter(self, 0.5); // once-only, scheduled again from inside
    });
    t->doCallAfter(self, 0.5);

    TimeCallback chained = recorder(*t, "chained");
    t->doCallAfter([&] { t->doCallAfter(chained, 0); }, 0.25);

    // A repeating call that cancels itself during its second call stops there.
    int cancelling = 0;
    TimeCallback quitter;
    quitter = TimeCallback([&] {
        // The clock must not put the repeat back after a run that cancelled it.
        if (++cancelling == 2) t->doCancelCall(quitter);
    });
    t->doCallAfter(quitter, 0.25, 0);

    frames(*t, 1);
    // Scheduled while the calls of this frame were running, yet due at once, so the same update
    // picks it up.
    EXPECT_EQ(timesOf("chained"), std::vector<double>{0.25});
    frames(*t, 11);
    EXPECT_EQ(selfCalls, 3);
    EXPECT_FALSE(t->isCallPending(self));
    EXPECT_EQ(cancelling, 2);
    EXPECT_FALSE(t->isCallPending(quitter));
}

TEST_F(TimeTest, PauseFreezesEverythingWithoutCatchUp) {
    auto t = makeClock(4);
    int nextFrame = 0, listened = 0, events = 0;
    t->doCallAfter(recorder(*t, "timed"), 0.75);
    t->doFrameListen(FrameListener([&](TimeEvent&) { ++listened; }));
    t->Dispatcher.addEventListener(TimeEvent::UPDATE, platform::Listener([&](platform::Event&) { ++events; }));
    frames(*t, 1);
    t->pause();
    // Queued during the pause, so it has to survive all paused frames and run after the pause
    // ends.
    t->doCallInNextFrame([&] { ++nextFrame; });
    // The first paused frame takes up this second; the other 99 measure nothing, hence the 0
    // below.
    platform::Clock::advance(1000);
    frames(*t, 100);
    EXPECT_EQ(t->getCurrTime(), 0.25);
    EXPECT_EQ(nextFrame, 0);
    EXPECT_EQ(listened, 1);
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(timesOf("timed").empty());
    EXPECT_DOUBLE_EQ(t->getRealFrameTime(), 0); // measured also while paused: the clock stood still
    t->unpause();
    frames(*t, 1);
    EXPECT_EQ(nextFrame, 1);
    EXPECT_TRUE(timesOf("timed").empty()); // due 0.75, now 0.5: no catch-up of the paused frames
    frames(*t, 1);
    EXPECT_EQ(timesOf("timed"), std::vector<double>{0.75});
    // One frame before the pause and two after it.
    EXPECT_EQ(listened, 3);
    EXPECT_EQ(events, 3);
}

TEST_F(TimeTest, NextFrameCallsQueuedWhileRunningWaitAFrame) {
    auto t = makeClock(4);
    std::vector<std::string> got;
    TimeCallback twice([&] { got.push_back("twice"); });
    t->doCallInNextFrame([&] {
        got.push_back("outer");
        t->doCallInNextFrame([&] { got.push_back("inner"); });
    });
    t->doCallInNextFrame(twice);
    // Next-frame calls are a queue, not a set: the same callback queued twice runs twice.
    t->doCallInNextFrame(twice);
    frames(*t, 1);
    EXPECT_EQ(got, (std::vector<std::string>{"outer", "twice", "twice"}));
    // The first of these frames runs "inner"; the second shows that it does not run again.
    frames(*t, 2);
    EXPECT_EQ(got, (std::vector<std::string>{"outer", "twice", "twice", "inner"}));
}

namespace {
// Gives the listener tests a member function, so that two separately built wrappers can name the
// same target.
struct Mover {
    int moved = 0;
    double lastDelta = 0, lastReal = 0;
    void onFrame(TimeEvent& e) {
        ++moved;
        lastDelta = e.UpdateDelta;
        lastReal = e.UpdateRealDelta;
    }
};
} // namespace

TEST_F(TimeTest, FrameListenersAreSetsByIdentityAndGetTheFrameTimes) {
    auto t = makeClock(4);
    Mover m;
    t->doFrameListen(platform::fn(&m, &Mover::onFrame));
    // A new wrapper, but equal by object and method, so it adds nothing.
    t->doFrameListen(platform::fn(&m, &Mover::onFrame)); // the same function: still once
    EXPECT_TRUE(t->isFrameListening(platform::fn(&m, &Mover::onFrame)));
    platform::Clock::advance(40);
    frames(*t, 1);
    EXPECT_EQ(m.moved, 1);
    EXPECT_EQ(m.lastDelta, 0.25);
    // 40 ms is 0.04 s, which gives 25 frames per second, while the game delta stays at the fixed
    // 0.25.
    EXPECT_DOUBLE_EQ(m.lastReal, 0.04);
    EXPECT_DOUBLE_EQ(t->getRealFPS(), 25);

    // A listener may remove itself while it runs.
    int selfRemoving = 0;
    FrameListener once;
    once = FrameListener([&](TimeEvent&) {
        ++selfRemoving;
        // Removal in the middle of a round must not upset the listeners still to be run.
        t->doStopFrameListen(once);
    });
    t->doFrameListen(once);
    frames(*t, 3);
    EXPECT_EQ(selfRemoving, 1);

    t->doStopFrameListen(platform::fn(&m, &Mover::onFrame));
    frames(*t, 2);
    // One frame, then three; the last two came after the removal.
    EXPECT_EQ(m.moved, 4);
}

TEST_F(TimeTest, ThrowingCallsAreLoggedAndTheFrameGoesOn) {
    auto t = makeClock(4);
    int after = 0, listenerCalls = 0, repeatCalls = 0, goodListener = 0;
    // Throws first, so the call queued behind it shows that the queue goes on.
    t->doCallInNextFrame([] { throw std::runtime_error("next"); });
    t->doCallInNextFrame([&] { ++after; });
    t->doFrameListen(FrameListener([&](TimeEvent&) {
        ++listenerCalls;
        throw std::runtime_error("listener");
    }));
    t->doFrameListen(FrameListener([&](TimeEvent&) { ++goodListener; }));
    t->doCallAfter(
        [&] {
            ++repeatCalls;
            throw std::runtime_error("timed");
        },
        0.25, 0);
    frames(*t, 3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(listenerCalls, 1); // dropped after throwing
    EXPECT_EQ(goodListener, 3);
    EXPECT_EQ(repeatCalls, 3); // a throwing repeat stays scheduled
    // Each kind of callback has its own message, logged at level 2 with the cause on the next
    // line.
    EXPECT_TRUE(loggedStartingWith(2, "Error in next frame callback: \nCaused by: next"));
    EXPECT_TRUE(loggedStartingWith(2, "Error in frame listener: \nCaused by: listener"));
    EXPECT_TRUE(loggedStartingWith(2, "Exception in callback: \nCaused by: timed"));
}

TEST_F(TimeTest, SelfUpdatingClockRunsOnTheLoopUntilCleanup) {
    loop.setFrameRate(4);
    // Passing true lets the clock listen to the loop, so stepping the loop is enough to drive it.
    auto t = std::make_unique<Time>(true, &loop);
    loop.stepFrames(3);
    EXPECT_EQ(t->getCurrTime(), 0.75);
    // Unhooks from the loop but leaves the time readable.
    t->cleanup();
    loop.stepFrames(2);
    EXPECT_EQ(t->getCurrTime(), 0.75);

    // A clock that is gone is no longer driven.
    auto u = std::make_unique<Time>(true, &loop);
    u.reset();
    loop.stepFrames(1);
    // Checked after a step, so the loop has dispatched a frame without the clock.
    EXPECT_FALSE(loop.hasEventListener(platform::Loop::ENTER_FRAME));
}

TEST_F(TimeTest, StaticCallsGoToTheSharedClock) {
    // The shared clock is a static, so it is put aside here and put back at the end for other
    // tests.
    auto saved = Time::Singleton;
    Time::Singleton.reset();
    Time::init();
    ASSERT_TRUE(Time::Singleton);
    auto shared = Time::Singleton;
    Time::init(); // keeps the existing clock
    EXPECT_EQ(Time::Singleton, shared);

    int called = 0, listened = 0, events = 0;
    TimeCallback call([&] { ++called; });
    Time::callAfter(call, 0);
    // With the zero-delay call above, both run in the one update, which makes called 2.
    Time::callInNextFrame([&] { ++called; });
    FrameListener listener([&](TimeEvent&) { ++listened; });
    Time::frameListen(listener);
    platform::Listener onEvent([&](platform::Event& e) {
        ++events;
        EXPECT_EQ(e.toString(), "TimeEvent TimeZuvoEvent");
    });
    Time::addEventListener(TimeEvent::UPDATE, onEvent);
    EXPECT_TRUE(Time::hasEventListener(TimeEvent::UPDATE));
    Time::Singleton->frameUpdate();
    Time::stopFrameListen(listener);
    Time::removeEventListener(TimeEvent::UPDATE, onEvent);
    Time::callAfter(call, 1);
    // Cancelled before its due time, so the second update must leave the count alone.
    Time::cancelCall(call);
    Time::Singleton->frameUpdate();
    EXPECT_EQ(called, 2);
    EXPECT_EQ(listened, 1);
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(Time::hasEventListener(TimeEvent::UPDATE));
    Time::Singleton = saved;
}

TEST(TimeEvent, ClonesWithBothTimes) {
    TimeEvent e(TimeEvent::UPDATE, 0.25, 0.03);
    // The cast fails if clone returns a plain base event, which would lose both times.
    auto c = std::dynamic_pointer_cast<TimeEvent>(e.clone());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type(), "TimeZuvoEvent");
    EXPECT_EQ(c->UpdateDelta, 0.25);
    EXPECT_EQ(c->UpdateRealDelta, 0.03);
    EXPECT_EQ(c->toString(), "TimeEvent TimeZuvoEvent");
}
