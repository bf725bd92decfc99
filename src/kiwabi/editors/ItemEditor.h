#pragma once
// One row of the collection editor: an item's picture with the buttons that play its spoken
// name, record a new one, remove the parent's recording (bringing the built-in name back)
// and, for items a parent added, delete the item; or, for the add row, the plus button alone.
//
// Recording: the beep plays; when it ends the stop button shows and the microphone keeps
// what it hears; the stop button, or RecordMax seconds, ends it. The recording then becomes
// the item's name and is written to the item's file on the next frame; only once it is on
// disk do the row's buttons come back and "RecordingDone" go out. A recording no longer than
// its lead-in keeps the item's earlier name. Only one row records at a time: meanwhile play,
// record, clear, delete and add do nothing on every row.
#include <memory>

#include "glim/display/GlimObjectContainer.h"
#include "zuvo/Time.h"

namespace glim {
class GlimButton;
class GlimImage;
} // namespace glim
namespace platform::audio {
class Sound;
}

namespace kiwabi {

class CollectionEditor;
class GameItem;

class ItemEditor : public glim::GlimObjectContainer {
public:
    static constexpr double LEAD_IN = 0.3;
    static constexpr double BACKGROUND_X = -50, BACKGROUND_Y = 45;
    static constexpr double ADD_X = 0, ADD_Y = 70, ADD_SCALE = 0.8;
    static constexpr double PLAY_X = 300, RECORD_X = 428, CLEAR_X = 556, BUTTONS_Y = 64;
    static constexpr double STOP_X = 300, STOP_Y = 0;
    // The delete button sits at the picture's top right: at its top left the first row's
    // would lie under the editor's back button.
    static constexpr double DELETE_X = 210, DELETE_Y = 30, DELETE_SCALE = 0.3;

    // The row that is recording now.
    static inline std::shared_ptr<ItemEditor> CurrRecording;
    static void reset() { CurrRecording.reset(); }

    // item none: the add row.
    static std::shared_ptr<ItemEditor> create(std::shared_ptr<GameItem> item, std::weak_ptr<CollectionEditor> owner);
    ItemEditor(std::shared_ptr<GameItem> item, std::weak_ptr<CollectionEditor> owner);

    std::shared_ptr<GameItem> Item;
    std::shared_ptr<glim::GlimImage> Background, Picture, Stop;
    std::shared_ptr<glim::GlimButton> AddButton, PlayButton, RecordButton, ClearButton, DeleteButton;
    bool SavePending = false; // the recording is on its way to disk

    // Shows the controls that fit the item's recordings.
    void updateState();
    void play();
    void record();
    // The stop button and the end of RecordMax.
    void stopRecording();
    void clear();
    // Through the confirmation dialog.
    void deleteItem();
    // Ends a recording in progress without keeping it (the editor is closing).
    void abandonRecording();

private:
    void build();
    void beepDone();
    void saveRecording(std::shared_ptr<platform::audio::Sound> sound);
    std::weak_ptr<CollectionEditor> Owner;
    zuvo::TimeCallback StopCall;
};

} // namespace kiwabi
