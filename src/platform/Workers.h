// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work off the event thread, one way for all of it (decoding pictures, reading photo files,
// making thumbnails, walking photo folders): a job runs on a worker thread and hands what it
// made to the event thread through Loop::post. From the moment a job is asked for until its
// last result has been posted it counts as the loop's background work, which a headless run
// waits for before each frame it steps: a scripted run (and a test) sees the result at the
// same frame however busy the machine is, and nobody sleeps to wait for it.
//
//   Workers pool(2);
//   pool.run<Result<Bitmap>>([=] { return decode(path); },              // on a worker
//                            [](Result<Bitmap> b) { show(std::move(b)); }); // event thread
//   pool.run([](const Workers::Post& post) { ... post([] { ... }); ... });    // several results
//
// Destroying a pool drops the jobs not started and waits for the ones under way; their
// results are no longer delivered (the one who asked is gone).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class Loop;

// One piece of background work counted on a loop, from its making until done() (or its end).
class BackgroundWork {
public:
    explicit BackgroundWork(Loop& loop);
    ~BackgroundWork() { done(); }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    // The work is over (its result posted): the loop stops waiting for it. Only the first
    // call counts; thread-safe.
    void done();
    Loop& loop() const { return Loop_; }

private:
    Loop& Loop_;
    std::atomic<bool> Done{false};
};

class Workers {
public:
    // Hands one result to the event thread (a function run there); nothing once the pool is
    // being destroyed. Safe to call from the job's thread only.
    using Post = std::function<void(std::function<void()>)>;

    // `threads` workers (at least one), started with the first job; jobs start in the order
    // they were asked for.
    explicit Workers(int threads = 1);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs job on a worker; what it posts runs on the loop's thread (Loop::main() when null).
    // The tag lets cancel() find jobs not started yet.
    void run(std::function<void(const Post&)> job, Loop* loop = nullptr, int tag = 0);

    // Runs work on a worker, then done with its result on the loop's thread.
    template <class R>
    void run(std::function<R()> work, std::function<void(R)> done, Loop* loop = nullptr, int tag = 0) {
        run(
            [work = std::move(work), done = std::move(done)](const Post& post) {
                // Posted functions are copied: the result travels in a shared holder.
                auto result = std::make_shared<R>(work());
                post([done, result] {
                    if (done) done(std::move(*result));
                });
            },
            loop, tag);
    }

    // Drops the jobs with this tag that have not started; their results never come.
    void cancel(int tag);
    // Whether the pool is being destroyed (a long job stops early).
    bool stopping() const { return Stop.load(); }

private:
    struct Job {
        std::function<void(const Post&)> Work;
        std::shared_ptr<BackgroundWork> Counted;
        int Tag = 0;
    };
    void work();

    const int Threads;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<Job> Queue;
    std::vector<std::thread> Running;
    std::atomic<bool> Stop{false};
};

} // namespace platform
