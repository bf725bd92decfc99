// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Workers.h"

#include <algorithm>

#include "platform/Loop.h"

namespace platform {

BackgroundWork::BackgroundWork(Loop& loop) : Loop_(loop) {
    Loop_.beginBackgroundWork();
}

void BackgroundWork::done() {
    if (!Done.exchange(true)) Loop_.endBackgroundWork();
}

Workers::Workers(int threads) : Threads(std::max(1, threads)) {}

Workers::~Workers() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stop = true;
        dropped.swap(Queue);
    }
    Wake.notify_all();
    for (auto& t : Running) t.join();
    // The dropped jobs' counts end here, as they go.
}

void Workers::run(std::function<void(const Post&)> job, Loop* loop, int tag) {
    Loop& target = loop ? *loop : Loop::main();
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (Stop) return;
        Queue.push_back(Job{std::move(job), std::make_shared<BackgroundWork>(target), tag});
        if (int(Running.size()) < Threads) Running.emplace_back([this] { work(); });
    }
    Wake.notify_one();
}

void Workers::cancel(int tag) {
    std::deque<Job> dropped;
    std::lock_guard<std::mutex> lock(Mutex);
    auto keep = std::stable_partition(Queue.begin(), Queue.end(), [tag](const Job& j) { return j.Tag != tag; });
    std::move(keep, Queue.end(), std::back_inserter(dropped));
    Queue.erase(keep, Queue.end());
}

void Workers::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(Mutex);
            Wake.wait(lock, [this] { return Stop || !Queue.empty(); });
            if (Stop) return;
            job = std::move(Queue.front());
            Queue.pop_front();
        }
        Loop& target = job.Counted->loop();
        Post post = [this, &target](std::function<void()> f) {
            if (!Stop) target.post(std::move(f));
        };
        try {
            job.Work(post);
        } catch (...) {
            // A job reports its own failures as results; one that throws loses only itself.
        }
        // Posted first, then no longer counted: the frame that stops waiting runs the result.
        job.Counted->done();
    }
}

} // namespace platform
