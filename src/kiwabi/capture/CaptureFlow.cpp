// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/capture/CaptureFlow.h"

#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/app/App.h"
#include "kiwabi/ui/WaitSpinner.h"
#include "zuvo/Console.h"

namespace kiwabi {

bool CaptureFlow::addItem(std::shared_ptr<Collection> collection, std::function<void()> onNoPicture,
                          std::function<void()> beforeOutliner) {
    // While an outliner is open a second photo would have nowhere to go.
    if (ImageCapture::isCapturing() || ImageOutliner::Singleton || !collection) return false;
    WaitSpinner::show();
    ImageCapture::takeSnapshot([collection, onNoPicture = std::move(onNoPicture),
                                beforeOutliner = std::move(beforeOutliner)](std::shared_ptr<platform::Bitmap> photo) {
        if (!photo) {
            WaitSpinner::clear();
            zuvo::Console::warning("No image selected");
            if (App::Notices) {
                platform::Event e(NO_IMAGE_CAPTURED);
                App::Notices->dispatchEvent(e);
            }
            if (onNoPicture) onNoPicture();
            return;
        }
        if (beforeOutliner) beforeOutliner();
        Collection::unloadCurrent();
        // The outliner clears the wheel once it is up.
        ImageOutliner::show(std::move(photo), collection);
    });
    return true;
}

} // namespace kiwabi
