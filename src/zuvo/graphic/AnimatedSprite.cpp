// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/AnimatedSprite.h"

namespace zuvo {

// Keeps all frames as children and switches between them by visibility, so CurrentFrame and
// CurrentFrameIndex must change together, and the indexes stored in Keyframes stay right only
// while the children keep their order.
void AnimatedSprite::addFrame(std::shared_ptr<platform::vector::Node> frame, const std::string& keyframeName) {
    if (!frame) return;
    frame->setVisible(false);
    addChild(frame);
    int index = getChildIndex(frame.get());
    if (!keyframeName.empty()) Keyframes[keyframeName] = index;
    if (CurrentFrameIndex < 0) {
        CurrentFrameIndex = 0;
        CurrentFrame = frame;
        frame->setVisible(true);
    }
}

void AnimatedSprite::goToFrame(const std::string& name) {
    auto it = Keyframes.find(name);
    if (it == Keyframes.end() || it->second == CurrentFrameIndex) return;
    // The children may have changed since the index was stored.
    if (it->second < 0 || it->second >= numChildren()) return;
    if (CurrentFrame) CurrentFrame->setVisible(false);
    CurrentFrameIndex = it->second;
    CurrentFrame = getChildAt(it->second);
    CurrentFrame->setVisible(true);
}

} // namespace zuvo
