// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/capture/ImageCapture.h"

#include "kiwabi/capture/CaptureScreen.h"
#include "kiwabi/capture/PhotoPicker.h"
#include "platform/camera/Orientation.h"
#include "platform/codec/ImageDecoder.h"
#include "zuvo/Console.h"

#include <stdexcept>

namespace kiwabi {

using zuvo::Console;

// Runs a photo capture from request to answer: takeSnapshot stores the caller's closure and
// launches the capture screen, whose reports all end in finish. A file is decoded asynchronously
// and turned upright by its EXIF orientation first, while a shot that is pixels already passes
// straight on. A set Closure is what marks a capture as running, so a further request is ignored
// while it is set, and a report that comes after it was emptied reaches nobody.
void ImageCapture::takeSnapshot(Done closure) {
    if (!Camera) {
        Camera = CameraFactory ? CameraFactory() : std::make_shared<DesktopCamera>();
        if (!Camera) return;
        Camera->OnComplete = [](platform::Bytes file) { photoTaken(std::move(file)); };
        Camera->OnPhoto = [](std::shared_ptr<platform::Bitmap> photo) { photoCaptured(std::move(photo)); };
        Camera->OnCancel = [] { cancelled(); };
        Camera->OnError = [](const std::string& error) { failed(error); };
    }
    if (Closure || !closure) return;
    Closure = std::move(closure);
    Camera->launch();
}

void ImageCapture::photoTaken(platform::Bytes file) {
    if (!Closure) return;
    ExifBytes = std::move(file);
    Orientation = 1;
    auto orientation = platform::codec::ImageDecoder::orientation(ExifBytes->data(), ExifBytes->size());
    if (orientation)
        Orientation = unsigned(*orientation);
    else
        Console::error("EXIF error: ", std::runtime_error(orientation.error()));

    // The decode carries this number and its result counts only while it still matches. A decode
    // started as 3 is dropped once a reset or another file has raised Generation to 4.
    const unsigned generation = ++Generation;
    // The file's bytes go to the decoder rather than being copied: a large phone photo's file
    // is tens of megabytes.
    platform::Bytes bytes = std::move(*ExifBytes);
    ExifBytes.reset();
    platform::codec::ImageDecoder::decodeAsync(std::move(bytes), [generation](platform::Result<platform::Bitmap> decoded) {
        if (generation != Generation || !Closure) return;
        if (!decoded) {
            Console::warning("Error decoding photo: " + decoded.error());
            finish(nullptr);
            return;
        }
        // Already upright, so the decoded pixels are moved on without a second bitmap.
        if (platform::camera::Orientation::normalized(int(Orientation)) == 1) {
            finish(std::make_shared<platform::Bitmap>(std::move(*decoded)));
            return;
        }
        std::shared_ptr<platform::Bitmap> upright;
        // When turning fails, upright stays empty and the caller is told that there is no photo.
        try {
            upright =
                std::make_shared<platform::Bitmap>(platform::camera::Orientation::apply(*decoded, int(Orientation)));
        } catch (const std::exception& e) {
            Console::warning("Error turning photo: ", e);
        }
        finish(std::move(upright));
    }, nullptr, PhotoSize);
}

void ImageCapture::photoCaptured(std::shared_ptr<platform::Bitmap> photo) {
    if (!Closure) return;
    Orientation = 1;
    finish(std::move(photo));
}

void ImageCapture::reset() {
    ++Generation;
    Camera.reset();
    CameraFactory = nullptr;
    Closure = nullptr;
    ExifBytes.reset();
    Orientation = 1;
    PhotoSize = {2048, 0};
}

void ImageCapture::cancelled() {
    finish(nullptr);
}

void ImageCapture::failed(const std::string& error) {
    if (Closure) Console::warning("Camera error: " + error);
    finish(nullptr);
}

void ImageCapture::finish(std::shared_ptr<platform::Bitmap> photo) {
    ExifBytes.reset();
    // Cleared before the call, so the callee may start the next capture at once.
    Done closure = std::move(Closure);
    Closure = nullptr;
    if (!closure) return;
    // An exception from the caller is logged here instead of travelling up into the capture screen
    // or decoder that made the report.
    try {
        closure(std::move(photo));
    } catch (const std::exception& e) {
        Console::error("Exception in callback: ", e);
    }
}

} // namespace kiwabi
