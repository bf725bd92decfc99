// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A vector container that shows one of its frames (children) at a time.
#include <map>
#include <string>

#include "platform/vector/Group.h"

namespace zuvo {

class AnimatedSprite : public platform::vector::Group {
public:
    static std::shared_ptr<AnimatedSprite> create() { return std::make_shared<AnimatedSprite>(); }

    std::shared_ptr<platform::vector::Node> CurrentFrame;
    int CurrentFrameIndex = -1;
    std::map<std::string, int> Keyframes; // frame name to child index

    // Appends the frame hidden; the first frame becomes current and is shown.
    void addFrame(std::shared_ptr<platform::vector::Node> frame, const std::string& keyframeName = {});
    // Nothing for an unknown name or the current frame.
    void goToFrame(const std::string& name);
};

} // namespace zuvo
