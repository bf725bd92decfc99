// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/capture/CaptureAutomation.h"

#include "kiwabi/automation/Automation.h"
#include "kiwabi/capture/CaptureFlow.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/app/App.h"
#include "platform/camera/FileDrop.h"

namespace kiwabi {

namespace {
// Answers two scripted commands: "capture" checks its argument and the app's state, hides the main
// menu and starts the photo flow for a given or new collection, while "drop" injects a path as a
// dropped file. The function below is handed to the flow as its no-picture callback, so the menu
// returns when no photo comes.
void showMenuAgain() {
    if (auto menu = std::dynamic_pointer_cast<MainMenu>(App::MainMenuContainer)) menu->show();
}
} // namespace

void CaptureAutomation::install() {
    auto& h = Automation::hooks();
    h.capture = [](const nlohmann::json& cmd) -> nlohmann::json {
        std::shared_ptr<Collection> collection;
        if (cmd.contains("collection")) {
            if (!cmd["collection"].is_string()) throw std::invalid_argument("\"collection\" must be a text");
            collection = CollectionDB::getCollection(cmd["collection"].get<std::string>());
            if (!collection)
                throw std::invalid_argument("no collection \"" + cmd["collection"].get<std::string>() + "\"");
            if (collection->Builtin) throw std::invalid_argument("a built-in collection takes no new items");
        }
        // Both checks come before a collection is made and the menu hides. CaptureFlow::addItem
        // refuses in the same cases without running its callback, so the menu would stay hidden
        // and an empty collection be left.
        if (ImageCapture::isCapturing()) throw std::runtime_error("a capture is already running");
        if (ImageOutliner::Singleton) throw std::runtime_error("the image outliner is open");
        if (!collection) collection = CollectionDB::makeNewCollection();
        // The screen the editor would leave: the menu steps aside while the photo is taken
        // and outlined, and comes back when nothing came of it or the outliner has finished.
        auto menu = std::dynamic_pointer_cast<MainMenu>(App::MainMenuContainer);
        if (menu) menu->hide();
        CaptureFlow::addItem(collection, showMenuAgain);
        // Tells only where the item would go, not whether a photo came.
        return {{"collection", collection->ID}};
    };
    h.drop = [](const std::string& path) { platform::camera::FileDrop::inject(path); };
}

} // namespace kiwabi
