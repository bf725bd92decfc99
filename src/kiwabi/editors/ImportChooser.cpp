// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/ImportChooser.h"

#include <algorithm>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/CollectionArchive.h"
#include "kiwabi/editors/CollectionSharing.h"
#include "kiwabi/editors/EditorPage.h"
#include "kiwabi/app/App.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace fs = std::filesystem;

namespace {
// Shows the importable collection files as a column of buttons on a white panel, over a dimmed
// backdrop that fills the logical screen. The static open fetches the list, puts a new chooser on
// the game stage and has build lay out the rows and take over the app's back button. A tapped
// file, the cancel button and the back key end in close, which gives the back button to its
// earlier handler and takes the panel off the stage. A file's path goes to the callback after
// that.
constexpr double PANEL_W = 620, PAD = 30, ROW = 70;

// Replaces the first "%1" only; a text without the marker comes back unchanged.
std::string withValue(std::string text, const std::string& value) {
    if (auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}
} // namespace

std::shared_ptr<ImportChooser> ImportChooser::open(std::function<void(const fs::path&)> picked) {
    auto files = CollectionSharing::filesToImport();
    if (files.empty()) {
        ConfirmDialog::showMessage(withValue(zuvo::L["ImportNoFiles"], CollectionArchive::exportFolder().string()));
        return nullptr;
    }
    if (files.size() > MAX_FILES) files.resize(MAX_FILES);
    // The chooser must belong to a shared_ptr before build runs, since build takes weak_from_this
    // for its handlers.
    auto chooser = std::make_shared<ImportChooser>();
    chooser->Picked = std::move(picked);
    if (App::GameStage) App::GameStage->addChild(chooser);
    chooser->build(files);
    return chooser;
}

ImportChooser::ImportChooser() {
    ID = "ImportChooser";
    stopClicks = true;
}

// The button textures are collected in build so that their pages can be disposed of here, when the
// last reference to the chooser goes.
ImportChooser::~ImportChooser() {
    for (auto& t : Textures)
        if (t && t->Page) t->Page->dispose();
}

void ImportChooser::build(const std::vector<fs::path>& files) {
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;
    auto blocker = std::make_shared<glim::GlimTapTarget>(W, H);
    blocker->ID = "Blocker";
    blocker->Represents = "import backdrop";
    addChild(blocker);
    auto dim = EditorPage::bar(W, H, 0x000000, 0);
    dim->alpha = 0.45;
    addChild(dim);

    auto title = EditorPage::label(withValue(zuvo::L["ImportChooseTitle"], CollectionArchive::exportFolder().string()),
                                   26, PANEL_W - 2 * PAD);
    // The extra row is the cancel button. One file under a title 40 high gives 30 + 40 + 20 + 2 *
    // 70 + 30 = 260.
    const double panelH = PAD + title->height() + 20 + ROW * double(files.size() + 1) + PAD;
    auto panel = std::make_shared<glim::GlimObjectContainer>();
    panel->ID = "ImportPanel";
    panel->Represents = "import chooser";
    auto back = EditorPage::bar(PANEL_W, panelH, 0xFFFFFF, 56);
    panel->addChild(back);
    title->setX((PANEL_W - title->width()) / 2);
    title->setY(PAD);
    panel->addChild(title);
    panel->setX((W - PANEL_W) / 2);
    // A panel taller than the screen starts 20 from the top and runs off the bottom, so the title
    // stays in view.
    panel->setY(std::max(20.0, (H - panelH) / 2));
    addChild(panel);

    // The handlers hold the chooser weakly: its own descendants own them, and a strong pointer
    // would keep it alive for good.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    double y = PAD + title->height() + 20;
    for (const auto& file : files) {
        std::shared_ptr<glim::GlimTexture> texture;
        auto row = EditorPage::textButton(
            file.filename().string(), "import file " + file.filename().string(), PANEL_W - 2 * PAD,
            [weak, file] {
                auto self = std::static_pointer_cast<ImportChooser>(weak.lock());
                if (!self || self->Closed) return;
                Sounds::play(Sounds::Click);
                auto picked = self->Picked;
                // Closing first means the callback finds the earlier back handler in place again
                // and may install its own.
                self->close();
                if (picked) picked(file);
            },
            texture);
        Textures.push_back(texture);
        row->ID = "ImportFile";
        row->setX((PANEL_W - row->ButtonImage->width()) / 2);
        row->setY(y);
        panel->addChild(row);
        y += ROW;
    }
    std::shared_ptr<glim::GlimTexture> texture;
    auto cancel = EditorPage::textButton(
        zuvo::L["ImportCancel"], "import cancel", PANEL_W - 2 * PAD,
        [weak] {
            if (auto self = std::static_pointer_cast<ImportChooser>(weak.lock())) {
                Sounds::play(Sounds::Click);
                self->close();
            }
        },
        texture, 0x8A94A6);
    Textures.push_back(texture);
    cancel->ID = "ImportCancel";
    cancel->setX((PANEL_W - cancel->ButtonImage->width()) / 2);
    cancel->setY(y);
    panel->addChild(cancel);

    PreviousBackHandler = App::BackButtonHandler;
    App::BackButtonHandler = [weak] {
        if (auto self = std::static_pointer_cast<ImportChooser>(weak.lock())) self->close();
    };
}

void ImportChooser::close() {
    // A second call would put the emptied PreviousBackHandler into the app and lose the real one.
    if (Closed) return;
    Closed = true;
    // The stage may hold the last reference, so this one keeps the object alive until the method
    // returns.
    auto keep = shared_from_this();
    App::BackButtonHandler = std::move(PreviousBackHandler);
    PreviousBackHandler = nullptr;
    removeFromParent();
}

} // namespace kiwabi
