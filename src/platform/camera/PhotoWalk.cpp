// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/PhotoWalk.h"

#include "platform/Loop.h"

namespace platform::camera {

PhotoWalk::PhotoWalk(std::filesystem::path root, std::function<void(WalkBatch&)> onBatch, Loop* loop)
    : S(std::make_shared<State>()) {
    S->OnBatch = std::move(onBatch);
    // One job posting every batch: the walk counts as background work until its last batch.
    Walker.run(
        [this, state = S, root = std::move(root)](const Workers::Post& post) {
            PhotoFolder::walk(root, [&](WalkBatch& batch) {
                if (Walker.stopping()) return false;
                auto held = std::make_shared<WalkBatch>(std::move(batch));
                post([state, held] {
                    if (state->Alive && state->OnBatch) state->OnBatch(*held);
                });
                return !Walker.stopping();
            });
        },
        loop);
}

PhotoWalk::~PhotoWalk() {
    S->Alive = false;
    S->OnBatch = nullptr;
}

} // namespace platform::camera
