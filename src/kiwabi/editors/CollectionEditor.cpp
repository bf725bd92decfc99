// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/CollectionEditor.h"

#include <algorithm>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/capture/CaptureFlow.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/CollectionSharing.h"
#include "kiwabi/editors/EditorPage.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/editors/ItemEditor.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/menu/MainMenu.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/app/App.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "kiwabi/ui/RatePrompt.h"
#include "kiwabi/ui/WaitSpinner.h"
#include "zuvo/Console.h"
#include "zuvo/ext/Harbix.h"
#include "zuvo/sound/MicCapture.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

// Runs the editing screen of one collection from opening to leaving. open closes an earlier
// editor, puts the new one on the stage and calls start, which asks for the microphone and the
// collection's media. Each answer sets its flag and calls checkReady, which builds the rows once
// both flags are set. The callbacks given out here hold the editor weakly, and Closed turns late
// ones away. ItemEditor::CurrRecording is shared with the rows: while it is set, adding and
// exporting are refused.
void CollectionEditor::install() {
    SettingsEditor::OpenCollectionEditor = [](const CollectionPtr& c) { open(c); };
    // After the outliner the parent is back in the editor, to record the new item's name.
    // Without a settings screen behind (a capture started by the test automation) there is
    // no editor to come back to: the main menu shows again.
    ImageOutliner::OpenCollectionEditor = [](const CollectionPtr& c, const std::shared_ptr<GameItem>& added) {
        if (SettingsEditor::Singleton) {
            open(c, added);
        } else if (auto menu = std::dynamic_pointer_cast<MainMenu>(App::MainMenuContainer)) {
            menu->show();
        } else {
            App::showMainMenu();
        }
    };
}

std::shared_ptr<CollectionEditor> CollectionEditor::open(const CollectionPtr& collection,
                                                         std::shared_ptr<GameItem> focus) {
    // The old editor goes first: its close clears the back key handler, the recording and the
    // microphone, which would undo what the new editor's start sets up.
    if (Singleton) Singleton->close();
    auto editor = std::make_shared<CollectionEditor>(collection);
    // Set before start, because checkReady reads it and may run as soon as the collection reports.
    // start is separate from the constructor since shared_from_this needs an owning pointer.
    editor->FocusItem = std::move(focus);
    if (App::GameStage) App::GameStage->addChild(editor);
    editor->start();
    return editor;
}

// Notices, when set, takes the place of the app object; with neither, the notice is dropped.
void CollectionEditor::notify(const char* type) {
    platform::EventDispatcher* target = Notices;
    if (!target) target = App::Notices;
    if (!target) return;
    platform::Event e(type);
    target->dispatchEvent(e);
}

CollectionEditor::CollectionEditor(CollectionPtr collection) : CollectionToEdit(std::move(collection)) {
    ID = "CollectionEditor";
}

CollectionEditor::~CollectionEditor() = default;

void CollectionEditor::start() {
    Singleton = std::static_pointer_cast<CollectionEditor>(shared_from_this());
    Scroller = EditorPage::addList(*this, "editor list");

    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Gives null once the editor is gone, so each callback below has to test it.
    auto self = [weak] { return std::static_pointer_cast<CollectionEditor>(weak.lock()); };
    auto back = [self] {
        if (auto editor = self()) editor->backToMain();
    };
    BackButton = EditorPage::addBackButton(*this, "back to the settings", back);

    WaitSpinner::show();
    zuvo::Harbix::setAudioCategory(zuvo::Harbix::PlayAndRecord);

    const auto collection = CollectionToEdit;
    // Without a microphone at all the editor still opens: pictures can be added and names
    // played, only recording is not offered. A microphone that is there but never becomes
    // active (access refused) keeps the wheel; the back key still leaves.
    NoMicrophone = !zuvo::MicCapture::isSupported();
    if (NoMicrophone) {
        zuvo::Console::info("No microphone: names cannot be recorded");
        MicReady = true;
    } else if (collection && !collection->Items.empty()) {
        // A false return counts as having no microphone, so the editor opens without recording
        // instead of waiting for an activation.
        if (!zuvo::MicCapture::init([self] {
                if (auto editor = self()) {
                    editor->MicReady = true;
                    editor->checkReady();
                }
            })) {
            NoMicrophone = true;
            MicReady = true;
        }
    } else {
        // A collection without items has no name to record yet, so opening does not wait for the
        // microphone.
        MicReady = true;
    }
    if (!collection) return;
    // The success flag is ignored: a collection whose media failed to load can still be edited.
    collection->load([self](const CollectionPtr&, bool) {
        if (auto editor = self()) {
            editor->CollectionReady = true;
            editor->checkReady();
        }
    });
    ItemEditor::CurrRecording = nullptr;
}

// Called after either answer, in whatever order they come. Ready lets the rows be built once only,
// and Cancelled and Closed stop an answer that arrives after leaving.
void CollectionEditor::checkReady() {
    if (!CollectionReady || !MicReady || Cancelled || Closed || Ready) return;
    Ready = true;
    auto self = std::static_pointer_cast<CollectionEditor>(shared_from_this());
    for (const auto& item : CollectionToEdit->Items) ItemEditors.push_back(ItemEditor::create(item, self));
    // The row made with a null item is the add row. A collection of 20 items still gets it, as its
    // 21st row; one of 21 items does not.
    if (!CollectionToEdit->Builtin && CollectionToEdit->Items.size() <= MAX_ITEMS_WITH_ADD_ROW)
        ItemEditors.push_back(ItemEditor::create(nullptr, self));
    for (const auto& row : ItemEditors) Scroller->Content->addChild(row);
    layout();
    // Before the hint, whose room depends on whether the export button was made.
    addExportButton();
    if (NoMicrophone) {
        // Beside the export button when there is one.
        const double room = App::LogicalScreenWidth - 160 - (ExportButton ? EXPORT_ROOM : 0);
        MicrophoneHint = EditorPage::label(zuvo::L["NoMicrophone"], 28, room);
        MicrophoneHint->ID = "MicrophoneHint";
        MicrophoneHint->Represents = "editor hint " + zuvo::L["NoMicrophone"];
        // Centres the hint in its room. On a screen 1024 wide with the export button, room is 1024
        // - 160 - 280 = 584, so a hint 400 wide stands at 140 + 92 = 232.
        MicrophoneHint->setX(140 + (room - MicrophoneHint->width()) / 2);
        MicrophoneHint->setY(HINT_Y - MicrophoneHint->height() / 2);
        addChild(MicrophoneHint);
    }
    // Only after layout, since scrolling to the row needs its position and the list's height.
    if (FocusItem) {
        for (const auto& row : ItemEditors)
            if (row->Item == FocusItem) bringIntoView(row);
    }
    WaitSpinner::clear();
    // Sent last, so a listener finds the rows, the buttons and the scroll position in place.
    notify(COLLECTION_EDITOR_READY);
}

// Leaves ExportButton null when export is not offered, which checkReady reads as free room for the
// hint. ExportTexture is handed to the button's maker and its page is released in close.
void CollectionEditor::addExportButton() {
    const auto& c = CollectionToEdit;
    if (!c || c->Builtin || c->Items.empty() || ChildLock::enabled()) return;
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    ExportButton = EditorPage::textButton(
        zuvo::L["ExportButton"], "editor export", EXPORT_ROOM - 20,
        [weak] {
            auto editor = std::static_pointer_cast<CollectionEditor>(weak.lock());
            if (!editor || editor->Closed || ItemEditor::CurrRecording) return;
            Sounds::play(Sounds::Click);
            CollectionSharing::exportCollection(editor->CollectionToEdit);
        },
        ExportTexture);
    ExportButton->ID = "ExportButton";
    ExportButton->setX(App::LogicalScreenWidth - ExportButton->ButtonImage->width() - 20);
    ExportButton->setY(18);
    addChild(ExportButton);
}

double CollectionEditor::rowY(std::size_t i) {
    return EditorPage::TOP_MARGIN + ROW_STEP * double(i);
}

void CollectionEditor::layout() {
    for (std::size_t i = 0; i < ItemEditors.size(); ++i) {
        ItemEditors[i]->setX(ROW_X);
        ItemEditors[i]->setY(rowY(i));
    }
    // The height ends where one more row would start: three rows give the top margin plus 900.
    Scroller->ContentHeight = int(EditorPage::TOP_MARGIN + ROW_STEP * double(ItemEditors.size()));
}

void CollectionEditor::bringIntoView(const std::shared_ptr<ItemEditor>& row) {
    // The row in the middle of the view where the list allows, at the bottom when it is last.
    const double y = row->y() + ROW_STEP / 2 - Scroller->ViewHeight / 2.0;
    Scroller->scrollTo(0, std::max(0.0, y));
    // During the tutorial its own arrow and words point at the button, which holds still.
    const bool tutorial = App::TutorialActive && App::TutorialActive();
    if (!NoMicrophone && !tutorial) row->invite();
}

// Takes two passes, because a row's dimming depends on whether any other row is busy. The row
// recording and those still saving stay bright; when none is busy, every row returns to full
// brightness.
void CollectionEditor::updateRows() {
    bool busy = false;
    for (const auto& row : ItemEditors) busy = busy || row->SavePending;
    const auto& recording = ItemEditor::CurrRecording;
    busy = busy || recording;
    for (const auto& row : ItemEditors) {
        const bool mine = row == recording || row->SavePending;
        row->alpha = busy && !mine ? DIMMED : 1;
    }
}

void CollectionEditor::removeItem(const std::shared_ptr<ItemEditor>& row) {
    auto it = std::find(ItemEditors.begin(), ItemEditors.end(), row);
    // A row no longer in the list is ignored, so asking twice does no harm. Only the row is taken
    // away here; askToDelete has deleted the item before.
    if (it == ItemEditors.end()) return;
    row->removeFromParent();
    ItemEditors.erase(it);
    layout();
}

void CollectionEditor::askToDelete(const std::shared_ptr<ItemEditor>& row) {
    std::weak_ptr<glim::GlimObject> weakSelf = weak_from_this();
    std::weak_ptr<glim::GlimObject> weakRow = row;
    Dialog = ConfirmDialog::show([weakSelf, weakRow](bool confirmed) {
        auto editor = std::static_pointer_cast<CollectionEditor>(weakSelf.lock());
        auto row = std::static_pointer_cast<ItemEditor>(weakRow.lock());
        // The answer may come after the editor or the row has gone. The add row has no item, so
        // there is nothing to delete for it.
        if (!confirmed || !editor || editor->Closed || !row || !row->Item) return;
        // The files and the manifest first: the row goes once the item is gone from disk.
        if (auto deleted = editor->CollectionToEdit->deleteItem(row->Item); !deleted) {
            ConfirmDialog::showFailure(deleted, "ItemNotDeleted", "ItemNotDeleted");
            return;
        }
        editor->removeItem(row);
    });
}

void CollectionEditor::addItem() {
    // Refused while a name is being recorded or saved, since a successful capture closes this
    // editor and close abandons the recording.
    if (!Ready || Closed || ItemEditor::CurrRecording) return;
    for (const auto& row : ItemEditors)
        if (row->SavePending) return;
    Sounds::play(Sounds::Click);
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // With no picture the editor stays as it was; with one it steps aside for the outliner.
    CaptureFlow::addItem(CollectionToEdit, nullptr, [weak] {
        if (auto editor = std::static_pointer_cast<CollectionEditor>(weak.lock())) editor->close();
    });
}

void CollectionEditor::close() {
    if (Closed) return;
    Closed = true;
    Cancelled = true;
    // Singleton and the stage may hold the last references; this one keeps the object alive to the
    // end of the method.
    auto keep = std::static_pointer_cast<CollectionEditor>(shared_from_this());
    App::BackButtonHandler = nullptr;
    // Singleton is left alone when it already names another editor.
    if (Singleton == keep) Singleton.reset();
    // The recording is abandoned before the microphone is cleaned up below. The local copy keeps
    // the row alive even if CurrRecording changes during the call.
    if (auto row = ItemEditor::CurrRecording) row->abandonRecording();
    ItemEditor::CurrRecording = nullptr;
    if (auto dialog = Dialog.lock()) dialog->removeFromParent();
    if (ExportTexture && ExportTexture->Page) ExportTexture->Page->dispose();
    ExportTexture.reset();
    zuvo::MicCapture::cleanup();
    // Undoes the PlayAndRecord category that start set.
    zuvo::Harbix::setAudioCategory(zuvo::Harbix::AmbientSound);
    removeFromParent();
}

void CollectionEditor::backToMain() {
    if (Closed) return;
    auto keep = shared_from_this(); // the stage and Singleton let go of it in close
    // Comes before the collection is dealt with, so no recording or dialog is still at work on it
    // when it is removed.
    close();
    auto settings = SettingsEditor::Singleton;
    const auto& c = CollectionToEdit;
    // A parent's collection with no items left is removed from the database first, then its card
    // from the settings editor if there is one.
    if (c && !c->Builtin && c->Items.empty()) {
        CollectionDB::removeCollection(c);
        if (settings) settings->removeCollection(c);
    } else if (c && settings) {
        settings->addCollection(c);
        settings->refreshCollection(c); // its first picture may have changed
    }
    // close leaves the wheel alone, so leaving while the collection still loads has to clear it
    // here.
    WaitSpinner::clear();
    Sounds::play(Sounds::Click);
    SettingsEditor::unhide();
    RatePrompt::trigger();
}

} // namespace kiwabi
