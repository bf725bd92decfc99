// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device's camera capture screen as photo capture sees it: launched for one still
// picture, it reports exactly one of completion (the photo file's bytes), cancellation or an
// error. On the desktop it is the photo picker.
#include <functional>
#include <string>

#include "platform/Files.h"

namespace kiwabi {

class CaptureScreen {
public:
    virtual ~CaptureScreen() = default;

    std::function<void(platform::Bytes photoFile)> OnComplete;
    std::function<void()> OnCancel;
    std::function<void(const std::string& error)> OnError;

    virtual void launch() = 0;
};

} // namespace kiwabi
