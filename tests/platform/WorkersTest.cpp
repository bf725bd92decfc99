// SPDX-License-Identifier: GPL-3.0-or-later
// Work off the event thread: results come on the loop's thread, a headless frame waits for
// them, and what is cancelled or outlived by its pool never comes and is not waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Loop.h"
#include "platform/Workers.h"

using platform::Loop;
using platform::Workers;

namespace {

// A headless loop that takes the results. Each test makes its own pool, which is gone before the
// loop is destroyed.
class WorkersTest : public ::testing::Test {
protected:
    void SetUp() override { loop.setHeadless(true); }
    void TearDown() override { loop.setHeadless(false); }
    // A job that takes a while, as a decode does.
    static int slowly(int n) {
        // 60 ms is well over a frame at the default rate, so a frame that did not wait would end
        // before the result is there.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return n;
    }
    Loop loop;
};

TEST_F(WorkersTest, AHeadlessFrameWaitsForTheResultsWhichComeOnTheLoopsThreadInOrder) {
    // With a single thread the jobs run one after another, so the results must come in the order
    // of the calls.
    Workers pool(1);
    std::vector<int> got;
    const auto main = std::this_thread::get_id();
    for (int n = 1; n <= 3; ++n)
        pool.run<int>([n] { return slowly(n); },
                      [&](int r) {
                          EXPECT_EQ(std::this_thread::get_id(), main);
                          got.push_back(r);
                      },
                      &loop);
    EXPECT_TRUE(got.empty()) << "never before the loop runs";
    // The one frame has to wait for three jobs of 60 ms each and deliver all their results before
    // it returns.
    loop.stepFrames(1);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST_F(WorkersTest, EveryResultOfAJobArrivesBeforeItStopsCounting) {
    Workers pool(2);
    std::vector<int> batches;
    // This form hands the job a post function, so one job can give several results. It counts as
    // unfinished until it returns; if its first result ended the wait, the frame would miss the
    // later ones.
    pool.run(
        [&batches](const Workers::Post& post) {
            for (int i = 0; i < 4; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                post([i, &batches] { batches.push_back(i); });
            }
        },
        &loop);
    loop.stepFrames(1);
    EXPECT_EQ(batches, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(WorkersTest, CancelledJobsNeverComeAndAreNotWaitedFor) {
    Workers pool(1);
    std::promise<void> release;
    // A shared future can be copied into the job.
    auto held = release.get_future().share();
    std::vector<int> got;
    // This job blocks the pool's only thread until release is set, so the tagged jobs are surely
    // still queued when tag 2 is cancelled. The comma expression waits and then gives 0.
    pool.run<int>([held] { return held.wait(), 0; }, [&](int r) { got.push_back(r); }, &loop, 0);
    for (int tag = 1; tag <= 3; ++tag)
        pool.run<int>([tag] { return tag; }, [&](int r) { got.push_back(r); }, &loop, tag);
    pool.cancel(2);
    release.set_value();
    // Settling must not wait for the cancelled job; true means that nothing was left over within
    // the time given.
    EXPECT_TRUE(loop.settle(10000));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 3}));
}

TEST_F(WorkersTest, APoolThatGoesDeliversNothingMoreAndLeavesNothingToWaitFor) {
    std::vector<int> got;
    {
        Workers pool(1);
        pool.run<int>([] { return slowly(1); }, [&](int r) { got.push_back(r); }, &loop);
        // These four wait behind the slow job on the single thread, and the pool is destroyed
        // right after they are queued.
        for (int n = 2; n <= 5; ++n) pool.run<int>([n] { return n; }, [&](int r) { got.push_back(r); }, &loop);
    }
    EXPECT_TRUE(loop.settle(2000)) << "the dropped jobs no longer count";
    loop.stepFrames(1);
    EXPECT_TRUE(got.empty());
}

TEST_F(WorkersTest, AJobThatThrowsLosesOnlyItself) {
    Workers pool(1);
    std::vector<int> got;
    // The failed job gives no result but must stop counting, or settle would run into its limit.
    // The pool's only thread must also survive to run the next job.
    pool.run<int>([]() -> int { throw std::runtime_error("broken file"); }, [&](int r) { got.push_back(r); }, &loop);
    pool.run<int>([] { return 7; }, [&](int r) { got.push_back(r); }, &loop);
    EXPECT_TRUE(loop.settle(10000));
    EXPECT_EQ(got, std::vector<int>{7});
}

} // namespace
