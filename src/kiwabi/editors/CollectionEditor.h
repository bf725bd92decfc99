// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The items of one collection as rows of a list that scrolls up and down (see ItemEditor):
// each item's picture with its play, record, clear and delete buttons, and, for a parent's
// collection of at most 20 items, an add row at the end whose plus button takes a photo,
// opens the image outliner on it and comes back to a new editor on the collection.
//
// Opening shows the waiting wheel until the collection's pictures and names are loaded and,
// when it has items, the microphone is active; then the rows are made and the app object gets
// "CollectionEditorReady". Leaving (the back button or key) goes back to the settings editor:
// a parent's collection left without items is deleted, one with items gets its card there.
//
// Opened on an item just made (after the outliner's OK), the editor scrolls that row into
// view and its record button pulses a few times under "Now record its name!". Without a
// microphone the rows offer no record button and a line at the top says to connect one;
// pictures can still be added and names played. While a row records, the other rows are
// dimmed: they take no taps until it is done.
//
//   CollectionEditor::open(collection);
#include <memory>
#include <vector>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTexture;
class GlimTouchScroller;
} // namespace glim
namespace platform {
class EventDispatcher;
}

namespace kiwabi {

class Collection;
class ConfirmDialog;
class GameItem;
class ItemEditor;

class CollectionEditor : public glim::GlimObjectContainer {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    static constexpr const char* COLLECTION_EDITOR_READY = "CollectionEditorReady";
    static constexpr const char* RECORDING_DONE = "RecordingDone";
    static constexpr std::size_t MAX_ITEMS_WITH_ADD_ROW = 20;
    static constexpr double ROW_X = 40, ROW_STEP = 300;
    static constexpr double DIMMED = 0.4;
    static constexpr double HINT_Y = 62;
    static constexpr double EXPORT_ROOM = 280; // the top right, where the export button stands

    static inline std::shared_ptr<CollectionEditor> Singleton;
    // Where the editor's notices go; none: the app object (App::Notices).
    static inline platform::EventDispatcher* Notices = nullptr;
    // The statics above as they start.
    static void reset() {
        Singleton.reset();
        Notices = nullptr;
    }

    // Makes the settings editor's cards and the image outliner open this editor.
    static void install();
    // Makes an editor on the collection, adds it to the game stage and starts loading.
    // focus: the row to bring into view with its record button pulsing (a new item).
    static std::shared_ptr<CollectionEditor> open(const CollectionPtr& collection,
                                                  std::shared_ptr<GameItem> focus = nullptr);
    // Sends a notice ("CollectionEditorReady", "RecordingDone", ...) on the app object.
    static void notify(const char* type);

    explicit CollectionEditor(CollectionPtr collection);
    ~CollectionEditor() override;

    // Back to the settings editor (the back button and the back key).
    void backToMain();
    // Takes the editor down without going anywhere.
    void close();
    // The row leaves the list, which is laid out again.
    void removeItem(const std::shared_ptr<ItemEditor>& row);
    // The add row's plus button: photo, outline, new item.
    void addItem();
    // The delete button of a row asks first; the dialog goes when the editor does.
    void askToDelete(const std::shared_ptr<ItemEditor>& row);
    // Dims every row but the recording one while a name is being recorded or saved.
    void updateRows();
    // Where row i stands in the list.
    static double rowY(std::size_t i);

    CollectionPtr CollectionToEdit;
    std::shared_ptr<glim::GlimTouchScroller> Scroller;
    std::shared_ptr<glim::GlimButton> BackButton;
    std::vector<std::shared_ptr<ItemEditor>> ItemEditors;
    bool CollectionReady = false;
    bool MicReady = false;
    bool Cancelled = false;
    bool Ready = false;
    std::shared_ptr<GameItem> FocusItem;
    // No microphone: names cannot be recorded here.
    bool NoMicrophone = false;
    std::shared_ptr<glim::GlimImage> MicrophoneHint;
    // "Save as a file" at the top right, for a parent's collection with items (never under
    // the child lock): the collection as one file in the export folder.
    std::shared_ptr<glim::GlimButton> ExportButton;

private:
    void start();
    void checkReady();
    void layout();
    void bringIntoView(const std::shared_ptr<ItemEditor>& row);
    void addExportButton();
    std::weak_ptr<ConfirmDialog> Dialog;
    std::shared_ptr<glim::GlimTexture> ExportTexture;
    bool Closed = false;
};

} // namespace kiwabi
