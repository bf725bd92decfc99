// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Takes one photo through the device's capture screen and hands it over standing the right
// way up: the file's EXIF orientation (1 to 8) is applied with exact quarter turns and
// mirrors. One capture runs at a time for the whole app.
//
//   ImageCapture::takeSnapshot([](std::shared_ptr<platform::Bitmap> photo) {
//       if (!photo) { /* cancelled, failed, or not a picture */ }
//   });
#include <functional>
#include <memory>
#include <optional>

#include "platform/Files.h"
#include "platform/codec/DecodeSize.h"
#include "platform/vector/Bitmap.h"

namespace kiwabi {

class CaptureScreen;

class ImageCapture {
public:
    using Done = std::function<void(std::shared_ptr<platform::Bitmap> photo)>;

    // The capture screen, made on first use (by CameraFactory) and kept.
    static inline std::shared_ptr<CaptureScreen> Camera;
    // Makes the capture screen; the desktop's photo picker unless replaced.
    static inline std::function<std::shared_ptr<CaptureScreen>()> CameraFactory;
    // The caller waiting for the current capture; none while no capture runs.
    static inline Done Closure;
    // The captured file while it is read.
    static inline std::optional<platform::Bytes> ExifBytes;
    static inline unsigned Orientation = 1;
    // The size photos are decoded at: the longest side the image outliner works with, so a
    // photo of any size (a 108-megapixel phone's 12000 x 9000) comes in without its full
    // pixels ever being held.
    static inline platform::codec::DecodeSize PhotoSize{2048, 0};

    // Ignored while a capture runs or for an empty closure; otherwise the closure is called
    // once, with the upright photo or with none.
    static void takeSnapshot(Done closure);
    static bool isCapturing() { return bool(Closure); }
    // No capture screen, factory or capture; a decode still on its way is dropped.
    static void reset();

    // What the capture screen reports (public for the screen's stand-ins in tests).
    static void photoTaken(platform::Bytes file);
    // A shot that is pixels already, upright (no file, no EXIF record, nothing to decode).
    static void photoCaptured(std::shared_ptr<platform::Bitmap> photo);
    static void cancelled();
    static void failed(const std::string& error);

    ImageCapture() = delete;

private:
    static void finish(std::shared_ptr<platform::Bitmap> photo);
    static inline unsigned Generation = 0; // tells a decode of a finished capture apart
};

} // namespace kiwabi
