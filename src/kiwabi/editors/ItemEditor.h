// SPDX-License-Identifier: GPL-3.0-or-later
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
// record, clear, delete and add do nothing on every row (the editor dims them).
//
// What the parent sees while recording, beside the stop button: "Get ready..." during the
// beep and the lead-in, then, from the moment what the microphone hears is kept, "Speak now!"
// with a level meter and a bar of the time left.
#include <memory>

#include "glim/display/GlimObjectContainer.h"
#include "zuvo/Time.h"

namespace glim {
class GlimButton;
class GlimImage;
} // namespace glim
namespace zuvo {
class EaseAny;
}
namespace platform::audio {
class Sound;
}

namespace kiwabi {

class CollectionEditor;
class GameItem;

class ItemEditor : public glim::GlimObjectContainer {
public:
    static constexpr double LEAD_IN = 0.3;
    // The frame (720 wide) starts just inside the list's left edge and ends inside the
    // screen's right edge, so both its rounded ends show.
    static constexpr double BACKGROUND_X = -36, BACKGROUND_Y = 45;
    static constexpr double ADD_X = 0, ADD_Y = 70, ADD_SCALE = 0.8;
    static constexpr double PLAY_X = 300, RECORD_X = 428, CLEAR_X = 556, BUTTONS_Y = 64;
    static constexpr double STOP_X = 300, STOP_Y = 0;
    // The picture lies on a card; the delete button (a bin) sits on the card's top-right
    // corner, so it belongs to the card whatever the shape of the picture.
    static constexpr double DELETE_X = 172, DELETE_Y = -18, DELETE_SCALE = 1;
    // The recording cue, the level meter and the time bar, where the clear button would be.
    static constexpr double CUE_X = 556, CUE_Y = 58, METER_WIDTH = 116, METER_HEIGHT = 22;
    // The invitation to record a new item's name, above its buttons.
    static constexpr double INVITE_X = 300, INVITE_Y = 6;
    static constexpr double PULSE_SCALE = 1.15, PULSE_TIME = 0.9;
    static constexpr unsigned PULSES = 5;

    // The row that is recording now.
    static inline std::shared_ptr<ItemEditor> CurrRecording;
    static void reset() { CurrRecording.reset(); }

    // item none: the add row.
    static std::shared_ptr<ItemEditor> create(std::shared_ptr<GameItem> item, std::weak_ptr<CollectionEditor> owner);
    ItemEditor(std::shared_ptr<GameItem> item, std::weak_ptr<CollectionEditor> owner);

    std::shared_ptr<GameItem> Item;
    std::shared_ptr<glim::GlimImage> Background, Tile, Picture, Stop;
    // While recording: the cue texts, the level meter and the time left.
    std::shared_ptr<glim::GlimObjectContainer> Cue;
    std::shared_ptr<glim::GlimImage> GetReadyText, SpeakNowText, LevelBar, TimeBar;
    std::shared_ptr<glim::GlimImage> InviteText;
    std::shared_ptr<glim::GlimButton> AddButton, PlayButton, RecordButton, ClearButton, DeleteButton;
    bool SavePending = false; // the recording is on its way to disk

    // Shows the controls that fit the item's recordings.
    void updateState();
    // Draws the eye to the record button: a few gentle pulses and "Now record its name!".
    void invite();
    bool invited() const;
    // Whether what the microphone hears is being kept ("Speak now!" shows).
    bool speaking() const;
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
    void buildCue();
    void showCue(bool shown);
    void meterFrame(zuvo::TimeEvent& e);
    void stopInvite();
    void rowsChanged();
    std::weak_ptr<CollectionEditor> Owner;
    zuvo::TimeCallback StopCall;
    zuvo::FrameListener Meter;
    std::shared_ptr<zuvo::EaseAny> Pulse;
    double SinceBeep = 0;
};

} // namespace kiwabi
