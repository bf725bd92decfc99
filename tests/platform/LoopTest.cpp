// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Loop.h"

using namespace platform;

namespace {
// A loop stepped by hand on the manual clock, reset to 0 ms.
class HeadlessLoop : public ::testing::Test {
protected:
    // The clock is shared by the whole process, so time left over from an earlier test would shift
    // the exact times checked below; each test therefore starts it at 0 again.
    void SetUp() override {
        loop.setHeadless(true);
        Clock::setTime(0);
    }
    // The real-mode test at the end asserts that the clock is not manual, so headless mode must
    // not outlast a fixture test.
    void TearDown() override { loop.setHeadless(false); }
    // The listener keeps its own copy of the name but reaches got through this, so it may only be
    // used while the fixture lives. Tests compare got as a whole, which checks order and count at
    // once.
    Listener record(const std::string& name) {
        return Listener([this, name](Event&) { got.push_back(name); });
    }
    Loop loop;
    std::vector<std::string> got;
};
} // namespace

// The last argument is the priority: b and d at 10 go before a and c at 0, and equal priorities
// keep the order of registration. Two frames must give the same sequence twice.
TEST_F(HeadlessLoop, FrameNoticesRunByPriorityThenRegistrationOrder) {
    loop.addEventListener(Loop::ENTER_FRAME, record("a"), false, 0);
    loop.addEventListener(Loop::ENTER_FRAME, record("b"), false, 10);
    loop.addEventListener(Loop::ENTER_FRAME, record("c"), false, 0);
    loop.addEventListener(Loop::ENTER_FRAME, record("d"), false, 10);
    loop.stepFrames(2);
    EXPECT_EQ(got, (std::vector<std::string>{"b", "d", "a", "c", "b", "d", "a", "c"}));
    EXPECT_EQ(loop.frameCount(), 2u);
    EXPECT_EQ(loop.frameRate(), 60);
}

// At 60 frames a second a frame lasts 1000/60 ms, which has no exact value. Adding up a rounded
// 16.67 would reach 1000.2 after 60 frames, so the exact comparisons hold only if the time is
// derived from the number of frames.
TEST_F(HeadlessLoop, ManualClockStepsByFramePeriodWithoutDrift) {
    int firedAtFrame = -1;
    // While a timer runs, frameCount() still holds the number of finished frames. The timer due at
    // 1000 ms therefore sees 59 and records 60.
    loop.setTimeout(1000, [&] { firedAtFrame = int(loop.frameCount()) + 1; }); // the frame being run
    loop.stepFrames(59);
    EXPECT_EQ(Clock::now(), 983); // 59 * 16.67 ms
    EXPECT_EQ(firedAtFrame, -1);
    loop.stepFrames(1);
    EXPECT_EQ(Clock::nowExact(), 1000.0);
    EXPECT_EQ(firedAtFrame, 60);
    // 6000 frames in all at 60 a second make exactly 100 seconds, so no error may build up over a
    // long run either.
    loop.stepFrames(6000 - 60);
    EXPECT_EQ(Clock::nowExact(), 100000.0);

    // Another rate, and a clock moved by someone else, count from where the clock stands.
    loop.setFrameRate(30);
    Clock::setTime(5);
    // 30 frames at the new rate last 1000 ms, counted from the 5 ms just set and not from the
    // 100000 reached before.
    loop.stepFrames(30);
    EXPECT_EQ(Clock::nowExact(), 1005.0);
    // A negative rate and NaN are ignored, and the last valid rate stays in force.
    loop.setFrameRate(-1);
    loop.setFrameRate(std::nan(""));
    EXPECT_EQ(loop.frameRate(), 30);
}

TEST_F(HeadlessLoop, TimersFireInDueOrderAndCanBeCleared) {
    // The calls are made out of due order on purpose: a50 is set first but fires last, while b20
    // and c20 are due together and keep the order in which they were set.
    int a = loop.setTimeout(50, [&] { got.push_back("a50"); });
    int b = loop.setTimeout(20, [&] { got.push_back("b20"); });
    int c = loop.setTimeout(20, [&] { got.push_back("c20"); });
    int gone = loop.setTimeout(10, [&] { got.push_back("gone"); });
    // The callback captures d by reference because the id it clears is only assigned by the next
    // call. No timer runs before stepFrames, so d is filled in by then.
    int d = 0;
    // An earlier timer of the same round clears a later one.
    loop.setTimeout(30, [&] { got.push_back("e30"); loop.clearTimeout(d); });
    d = loop.setTimeout(30, [&] { got.push_back("d30"); });
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    loop.clearTimeout(gone);
    loop.clearTimeout(123456); // unknown: nothing happens
    // The frames stand at 16.7, 33.3 and 50 ms. The timers of 20 and 30 ms thus all come due in
    // the second frame, which puts e30 and d30 in one round, and a50 is due exactly at the third.
    loop.stepFrames(3);        // 50 ms
    EXPECT_EQ(got, (std::vector<std::string>{"b20", "c20", "e30", "a50"}));
    loop.clearTimeout(a); // already finished
    // More frames add nothing: a timeout fires once, and the cleared ones do not come late.
    loop.stepFrames(5);
    EXPECT_EQ(got.size(), 4u);
}

// A timer with no delay is due at once, yet it must not join the round that set it. Otherwise a
// callback that keeps setting itself again would never let the frame end.
TEST_F(HeadlessLoop, TimerSetInsideATimerWaitsForTheNextRound) {
    int frameOfInner = -1;
    loop.setTimeout(0, [&] {
        got.push_back("outer");
        loop.setTimeout(0, [&] {
            got.push_back("inner");
            frameOfInner = int(loop.frameCount());
        });
    });
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"outer"}));
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"outer", "inner"}));
    // One frame was finished when the inner timer ran, so it ran in the second.
    EXPECT_EQ(frameOfInner, 1);
}

TEST_F(HeadlessLoop, WorkPostedFromThreadsRunsOnTheEventThreadBeforeTheFrame) {
    const auto eventThread = std::this_thread::get_id();
    // This needs no lock: the workers only post, and the vector is changed by the posted
    // functions, which run on the thread that steps the loop.
    std::vector<std::pair<int, int>> ran; // (thread, sequence)
    bool allOnEventThread = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            // The thread number t is captured by value because the loop variable moves on; what is
            // captured by reference stays alive until the joins.
            for (int i = 0; i < 100; ++i)
                loop.post([&, t, i] {
                    if (std::this_thread::get_id() != eventThread) allOnEventThread = false;
                    ran.emplace_back(t, i);
                });
        });
    // Joining first makes sure that all 400 functions are queued before the frame, so the counts
    // below are exact and do not depend on timing.
    for (auto& w : workers) w.join();
    EXPECT_TRUE(ran.empty()); // nothing runs until the loop turns
    std::size_t ranBeforeFrame = 0;
    // The listener notes how much had run when the frame notice came; 400 shows that posted work
    // goes first.
    loop.addEventListener(Loop::ENTER_FRAME, Listener([&](Event&) { ranBeforeFrame = ran.size(); }));
    loop.stepFrames(1);
    EXPECT_TRUE(allOnEventThread);
    ASSERT_EQ(ran.size(), 400u);
    EXPECT_EQ(ranBeforeFrame, 400u);
    // The threads may interleave in any way, but each one's own posts must keep their order:
    // next[t] is the sequence number expected next from thread t.
    std::vector<int> next(4, 0);
    for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t << " out of order";

    // Work posted by posted work waits for the next frame.
    loop.post([&] { loop.post([&] { got.push_back("second"); }); got.push_back("first"); });
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"first"}));
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
}

TEST_F(HeadlessLoop, KeysCanBeStoppedAndTheirDefaultPrevented) {
    // The listener reads this by reference, so the same registration serves the prevented and the
    // unprevented case.
    bool prevent = true;
    loop.addEventListener(KeyboardEvent::KEY_DOWN, Listener([&](Event& e) {
                              auto& k = static_cast<KeyboardEvent&>(e);
                              got.push_back("high " + std::to_string(k.keyCode));
                              if (prevent) e.preventDefault();
                              if (k.keyCode == 'S') e.stopImmediatePropagation();
                          }),
                          false, 5);
    loop.addEventListener(KeyboardEvent::KEY_DOWN, record("low"));
    loop.addEventListener(KeyboardEvent::KEY_UP, record("up"));

    // One injectKey call gives a key down and a key up, and returns false when the default was
    // prevented. Stopping the key down for 'S' (83) keeps it from "low", which has the lower
    // priority, but does not hold back the key up.
    EXPECT_FALSE(loop.injectKey('S', 's'));
    EXPECT_EQ(got, (std::vector<std::string>{"high 83", "up"}));
    got.clear();
    EXPECT_FALSE(loop.injectKey(KeyboardEvent::BACK));
    EXPECT_FALSE(loop.quitting()); // prevented: the back key does not close the app
    EXPECT_EQ(got, (std::vector<std::string>{"high " + std::to_string(KeyboardEvent::BACK), "low", "up"}));

    prevent = false;
    EXPECT_TRUE(loop.injectKey(KeyboardEvent::BACK));
    EXPECT_TRUE(loop.quitting());
    EXPECT_EQ(loop.exitCode(), 0);
    std::uint64_t frames = loop.frameCount();
    loop.stepFrames(3);
    EXPECT_EQ(loop.frameCount(), frames); // a quitting loop runs no more frames
}

TEST_F(HeadlessLoop, ActivationResizeAndExitAreNotifiedOnChangeOnly) {
    loop.addEventListener(Loop::ACTIVATE, record("activate"));
    loop.addEventListener(Loop::DEACTIVATE, record("deactivate"));
    loop.addEventListener(ResizeEvent::RESIZE, Listener([&](Event& e) {
                              auto& r = static_cast<ResizeEvent&>(e);
                              got.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
                          }));
    // A loop starts out active, so the first setActive(true) below changes nothing and gives no
    // notice.
    EXPECT_TRUE(loop.active());
    loop.setActive(true);
    loop.setActive(false);
    loop.setActive(false);
    EXPECT_FALSE(loop.active());
    loop.setActive(true);
    // setKnownSize records the size without a notice, which is why the notifyResize with the same
    // size is silent and only the first 600x800 is reported.
    loop.setKnownSize(768, 1024);
    loop.notifyResize(768, 1024);
    loop.notifyResize(600, 800);
    loop.notifyResize(600, 800);
    EXPECT_EQ(got, (std::vector<std::string>{"deactivate", "activate", "600x800"}));

    bool preventExit = true;
    loop.addEventListener(Loop::EXITING, Listener([&](Event& e) {
                              if (preventExit) e.preventDefault();
                          }));
    // The exit request asks the EXITING listeners first; a prevented default leaves the loop
    // running, and a later request can still succeed.
    loop.requestExit();
    EXPECT_FALSE(loop.quitting());
    preventExit = false;
    loop.requestExit();
    EXPECT_TRUE(loop.quitting());
}

TEST_F(HeadlessLoop, InvocationIsDeliveredOnceAtTheFirstFrameWithAListener) {
    loop.setInvocation({"--scale", "1.5"}, "/some/where");
    loop.stepFrames(1); // nobody listens yet: the notice is held
    std::vector<std::string> args;
    std::string dir;
    int count = 0;
    loop.addEventListener(InvokeEvent::INVOKE, Listener([&](Event& e) {
                              auto& inv = static_cast<InvokeEvent&>(e);
                              args = inv.arguments;
                              dir = inv.currentDirectory;
                              ++count;
                              got.push_back("invoke");
                          }));
    // This listener shows the order within the frame: the held invocation comes before the frame
    // notice, and the later frames do not repeat it.
    loop.addEventListener(Loop::ENTER_FRAME, record("frame"));
    loop.stepFrames(3);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(args, (std::vector<std::string>{"--scale", "1.5"}));
    EXPECT_EQ(dir, "/some/where");
    EXPECT_EQ(got, (std::vector<std::string>{"invoke", "frame", "frame", "frame"}));
    // Delivery does not use up the arguments; they can still be asked for afterwards.
    EXPECT_EQ(loop.invocationArguments(), args);
}

TEST_F(HeadlessLoop, ExceptionsAreCaughtReportedAndTheLoopGoesOn) {
    std::vector<std::string> reports;
    loop.addEventListener(Loop::ENTER_FRAME, Listener([&](Event&) {
                              // Only the first frame throws, as frameCount() is 0 until it is
                              // finished.
                              if (loop.frameCount() == 0) throw std::runtime_error("frame boom");
                          }));
    loop.addEventListener(Loop::ENTER_FRAME, record("frame"), false, 1);
    loop.setTimeout(0, [] { throw std::logic_error("timer boom"); });
    loop.post([] { throw 42; });
    loop.addEventListener(Loop::UNCAUGHT_ERROR, Listener([&](Event& e) {
                              reports.push_back(static_cast<ErrorEvent&>(e).text);
                              // The handler throws on each report. Were that exception reported
                              // through the same event, the handler would be called again and
                              // again; exactly three reports show that it is not.
                              throw std::runtime_error("the handler fails too");
                          }));
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(loop.stepFrames(3));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loop.frameCount(), 3u);
    // The reports follow the order of work in a frame: posted functions, then timers, then frame
    // listeners. The thrown int has no message, hence "unknown exception".
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[0].find("unknown exception"), std::string::npos);
    EXPECT_NE(reports[1].find("timer boom"), std::string::npos);
    EXPECT_NE(reports[2].find("frame boom"), std::string::npos);
    EXPECT_NE(err.find("frame boom"), std::string::npos); // the failing handler's report
    EXPECT_EQ(got, (std::vector<std::string>{"frame", "frame", "frame"}));

    // Without an uncaught-error listener the report goes to the debug output.
    Loop other;
    // This loop is not headless and runs no frame; runPending alone carries out the posted
    // function and has to catch what it throws.
    other.post([] { throw std::runtime_error("nobody listens"); });
    testing::internal::CaptureStderr();
    other.runPending();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nobody listens"), std::string::npos);
}

TEST_F(HeadlessLoop, QuitFromAFrameEndsTheSteppedRun) {
    loop.addEventListener(Loop::ENTER_FRAME, Listener([&](Event&) {
                              // The count is 2 during the third frame. That frame is still
                              // finished and counted, which gives 3, and the other seven are not
                              // run.
                              if (loop.frameCount() == 2) loop.quit(7);
                          }));
    loop.stepFrames(10);
    EXPECT_EQ(loop.frameCount(), 3u);
    EXPECT_EQ(loop.exitCode(), 7);
}

TEST(Loop, RealModeRunsTimersAndPostedWorkUntilQuit) {
    ASSERT_FALSE(Clock::isManual());
    Loop loop;
    const auto eventThread = std::this_thread::get_id();
    // Atomic because the event thread writes it and the worker polls it. The two plain variables
    // are written only by callbacks on the event thread.
    std::atomic<bool> timerFired{false};
    bool postedOnEventThread = false;
    int framesAtTimer = 0;
    loop.setTimeout(30, [&] {
        timerFired = true;
        framesAtTimer = int(loop.frameCount());
    });
    std::thread worker([&] {
        while (!timerFired) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The worker posts only after the timer has fired, so the loop is already running and must
        // take up work that arrives from another thread. quit is called from the posted function,
        // and its code becomes the result of run().
        loop.post([&] {
            postedOnEventThread = std::this_thread::get_id() == eventThread;
            loop.quit(3);
        });
    });
    EXPECT_EQ(loop.run(), 3);
    worker.join();
    EXPECT_TRUE(postedOnEventThread);
    EXPECT_GE(framesAtTimer, 1); // frames kept coming while the timer waited
}
