// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PhotoFolder::walk on a worker thread, its batches handed to the event thread as they come,
// so a picker can show the first photos while the rest of a large tree is still being read.
//
//   PhotoWalk walk(folder, [](WalkBatch& b) { ... });   // event thread; the last has Done
//   // destroying the walk stops it; nothing is delivered after that
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Workers.h"
#include "platform/camera/PhotoFolder.h"

namespace platform {
class Loop;
}

namespace platform::camera {

class PhotoWalk {
public:
    PhotoWalk(std::filesystem::path root, std::function<void(WalkBatch&)> onBatch, Loop* loop = nullptr);
    ~PhotoWalk();
    PhotoWalk(const PhotoWalk&) = delete;
    PhotoWalk& operator=(const PhotoWalk&) = delete;

private:
    struct State {
        bool Alive = true; // event thread only
        std::function<void(WalkBatch&)> OnBatch;
    };
    std::shared_ptr<State> S;
    Workers Walker; // last: it is stopped first
};

} // namespace platform::camera
