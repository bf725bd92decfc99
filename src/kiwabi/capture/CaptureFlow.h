// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adding an item from a photo, as the collection editor does it: the waiting wheel covers the
// screen, the capture screen takes a photo, and the image outliner opens on it. With no
// picture (cancelled, failed, not a picture) the wheel goes, "No image selected" is logged,
// "NoImageCaptured" is sent on the app object and onNoPicture runs; nothing else changes.
//
//   CaptureFlow::addItem(collection, [] { /* stay as we were */ }, [] { /* close the editor */ });
#include <functional>
#include <memory>

namespace kiwabi {

class Collection;

class CaptureFlow {
public:
    static constexpr const char* NO_IMAGE_CAPTURED = "NoImageCaptured";

    // False when a capture is already running or an outliner is open (nothing happens then).
    static bool addItem(std::shared_ptr<Collection> collection, std::function<void()> onNoPicture = nullptr,
                        std::function<void()> beforeOutliner = nullptr);

    CaptureFlow() = delete;
};

} // namespace kiwabi
