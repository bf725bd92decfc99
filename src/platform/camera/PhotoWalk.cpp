// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/PhotoWalk.h"

#include "platform/Loop.h"

namespace platform::camera {

PhotoWalk::PhotoWalk(std::filesystem::path root, std::function<void(WalkBatch&)> onBatch, Loop* loop)
    : S(std::make_shared<State>()) {
    S->OnBatch = std::move(onBatch);
    Loop* target = loop ? loop : &Loop::main();
    Thread = std::thread([state = S, target, root = std::move(root)] {
        PhotoFolder::walk(root, [&](WalkBatch& batch) {
            if (state->Stop) return false;
            auto held = std::make_shared<WalkBatch>(std::move(batch));
            target->post([state, held] {
                if (state->Alive && state->OnBatch) state->OnBatch(*held);
            });
            return !state->Stop.load();
        });
    });
}

PhotoWalk::~PhotoWalk() {
    S->Alive = false;
    S->OnBatch = nullptr;
    S->Stop = true;
    if (Thread.joinable()) Thread.join();
}

} // namespace platform::camera
