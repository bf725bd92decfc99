// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device's camera capture screen as photo capture sees it: launched for one still
// picture, it reports exactly one of completion (the photo file's bytes), cancellation or an
// error. A camera that hands its shot over as pixels (the computer's own camera) completes
// with OnPhoto instead of a file. On the desktop it is the photo picker.
#include <functional>
#include <memory>
#include <string>

#include "platform/Files.h"
#include "platform/vector/Bitmap.h"

namespace kiwabi {

class CaptureScreen {
public:
    virtual ~CaptureScreen() = default;

    std::function<void(platform::Bytes photoFile)> OnComplete;
    std::function<void(std::shared_ptr<platform::Bitmap> photo)> OnPhoto; // upright already
    std::function<void()> OnCancel;
    std::function<void(const std::string& error)> OnError;

    virtual void launch() = 0;
};

} // namespace kiwabi
