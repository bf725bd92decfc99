// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/ItemEditor.h"

#include "glim/controls/GlimButton.h"
#include "glim/display/GlimImage.h"
#include "glim/events/TouchEvent.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/EditorPage.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "platform/audio/SoundChannel.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"
#include "zuvo/sound/DynamicSound.h"
#include "zuvo/sound/MicCapture.h"
#include "zuvo/strings/Localize.h"

#include <algorithm>

namespace kiwabi {

// Builds one row of the collection editor and runs the recording of an item's spoken name. A
// recording passes through record, beepDone, stopRecording and, one frame later, saveRecording,
// while meterFrame redraws the cue on each frame. The static CurrRecording names the recording row
// and locks the others out; SavePending covers the wait for the write. updateState derives the
// visible buttons from these two and the item. build runs after make_shared because its handlers
// need weak_from_this, and updateState must follow it, since build leaves all the buttons showing.
std::shared_ptr<ItemEditor> ItemEditor::create(std::shared_ptr<GameItem> item, std::weak_ptr<CollectionEditor> owner) {
    auto row = std::make_shared<ItemEditor>(std::move(item), std::move(owner));
    row->build();
    row->updateState();
    return row;
}

ItemEditor::ItemEditor(std::shared_ptr<GameItem> item, std::weak_ptr<CollectionEditor> owner)
    : Item(std::move(item)), Owner(std::move(owner)) {
    ID = "ItemEditor";
}

// Makes all five buttons and the stop image for either kind of row, so updateState can set them
// without null checks. Tile, Picture and the cue exist only with an item, and Picture only when
// that item has an image.
void ItemEditor::build() {
    const std::string name = Item ? "editor row " + Item->ID : "editor add row";
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // The handlers reach the row through this weak pointer, as the row owns the buttons that own
    // them; once the row is gone a click does nothing.
    auto self = [weak] { return std::static_pointer_cast<ItemEditor>(weak.lock()); };
    auto button = [&](const std::shared_ptr<glim::GlimTexture>& texture, double x, double y, double scale,
                      bool smoothing, const std::string& what, void (ItemEditor::*action)()) {
        auto b = std::make_shared<glim::GlimButton>(nullptr, texture, nullptr, smoothing);
        b->setX(x);
        b->setY(y);
        b->setScaleX(scale);
        b->setScaleY(scale);
        b->Represents = what;
        b->ClickHandler = [self, action](const std::optional<zuvo::Value>&) {
            if (auto row = self()) ((*row).*action)();
        };
        addChild(b);
        return b;
    };

    Background = std::make_shared<glim::GlimImage>(Images::MicButtonsBackground, false);
    Background->setX(BACKGROUND_X);
    Background->setY(BACKGROUND_Y);
    Background->interactive = false;
    addChild(Background);

    if (Item) {
        Tile = std::make_shared<glim::GlimImage>(Images::Card, false);
        Tile->ID = "Tile";
        Tile->interactive = false;
        addChild(Tile);
    }
    if (Item && Item->Image) {
        Picture = std::make_shared<glim::GlimImage>(Item->Image, false);
        Picture->Represents = name + " picture";
        Picture->interactive = false;
        addChild(Picture);
    }

    // The null action must never be called, so the handler made by the helper is replaced at once
    // by one that goes straight to the editor.
    AddButton = button(Images::PlusButton, ADD_X, ADD_Y, ADD_SCALE, true, "editor add item", nullptr);
    AddButton->ClickHandler = [weak = Owner](const std::optional<zuvo::Value>&) {
        if (auto editor = weak.lock()) editor->addItem();
    };
    PlayButton = button(Images::PlayIcon, PLAY_X, BUTTONS_Y, 1, false, name + " play", &ItemEditor::play);
    RecordButton = button(Images::RecordIcon, RECORD_X, BUTTONS_Y, 1, false, name + " record", &ItemEditor::record);
    RecordButton->ID = "RecordButton";
    ClearButton = button(Images::ClearButton, CLEAR_X, BUTTONS_Y, 1, false, name + " clear", &ItemEditor::clear);
    DeleteButton =
        button(Images::DeleteButton, DELETE_X, DELETE_Y, DELETE_SCALE, true, name + " delete", &ItemEditor::deleteItem);

    Stop = std::make_shared<glim::GlimImage>(Images::StopIcon, false);
    Stop->setX(STOP_X);
    Stop->setY(STOP_Y);
    Stop->Represents = name + " stop";
    // Listens for the touch going down, so the recording ends at the first contact and not on a
    // completed click.
    Stop->addEventListener(glim::TouchEvent::DOWN, platform::Listener([self](platform::Event&) {
                               if (auto row = self()) row->stopRecording();
                           }));
    addChild(Stop);
    if (Item) buildCue();
}

// Needs an item, whose ID goes into the names. Each bar lies over a track of the same size and
// shows its value through scaleX, where 1 fills the full 116 of METER_WIDTH.
void ItemEditor::buildCue() {
    const std::string name = "editor row " + Item->ID;
    Cue = std::make_shared<glim::GlimObjectContainer>();
    Cue->ID = "RecordingCue";
    Cue->interactive = false;
    Cue->setX(CUE_X);
    Cue->setY(CUE_Y);
    GetReadyText = EditorPage::label(zuvo::L["GetReady"], 26, METER_WIDTH);
    GetReadyText->Represents = name + " get ready";
    SpeakNowText = EditorPage::label(zuvo::L["SpeakNow"], 26, METER_WIDTH, 0xC9473D);
    SpeakNowText->Represents = name + " speak now";
    Cue->addChild(GetReadyText);
    Cue->addChild(SpeakNowText);

    auto track = [&](double y, double h) {
        auto t = EditorPage::bar(METER_WIDTH, h, 0xDCE3EC);
        t->setY(y);
        Cue->addChild(t);
        return t;
    };
    track(48, METER_HEIGHT)->Represents = name + " level meter";
    LevelBar = EditorPage::bar(METER_WIDTH, METER_HEIGHT, 0x5CC46A);
    LevelBar->ID = "LevelBar";
    LevelBar->Represents = name + " level";
    LevelBar->setY(48);
    Cue->addChild(LevelBar);
    track(86, 12)->Represents = name + " time left";
    TimeBar = EditorPage::bar(METER_WIDTH, 12, 0xFFA24A);
    TimeBar->ID = "TimeBar";
    TimeBar->Represents = name + " time bar";
    TimeBar->setY(86);
    Cue->addChild(TimeBar);
    Cue->visible = false;
    addChild(Cue);

    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    Meter = zuvo::FrameListener(platform::fnKey(this, "meter"), [weak](zuvo::TimeEvent& e) {
        if (auto row = std::static_pointer_cast<ItemEditor>(weak.lock())) row->meterFrame(e);
    });
}

// Showing and hiding both reset the cue to "Get ready", so no old level, time or text appears at
// the next recording. The visibility of SpeakNowText also serves as state for meterFrame and
// speaking, so it has to be cleared here. The add row has no cue and returns at once.
void ItemEditor::showCue(bool shown) {
    if (!Cue) return;
    Cue->visible = shown;
    SinceBeep = 0;
    GetReadyText->visible = true;
    for (auto* part : {&SpeakNowText, &LevelBar, &TimeBar}) (*part)->visible = false;
    LevelBar->setScaleX(0);
    TimeBar->setScaleX(1);
    if (shown)
        zuvo::Time::frameListen(Meter);
    else
        zuvo::Time::stopFrameListen(Meter);
}

bool ItemEditor::invited() const {
    return InviteText && InviteText->visible;
}

bool ItemEditor::speaking() const {
    return Cue && Cue->visible && SpeakNowText->visible;
}

void ItemEditor::meterFrame(zuvo::TimeEvent& e) {
    // Stop becomes visible in beepDone, so SinceBeep counts from the moment the microphone starts,
    // lead-in included.
    if (!Stop->visible) return; // the beep still plays: "Get ready..."
    SinceBeep += e.UpdateDelta;
    // "Speak now!" from the moment what is heard is kept: nothing said after it is lost.
    if (!SpeakNowText->visible && zuvo::MicCapture::keptSeconds() > 0) {
        GetReadyText->visible = false;
        SpeakNowText->visible = true;
        LevelBar->visible = true;
        TimeBar->visible = true;
    }
    if (!SpeakNowText->visible) return;
    // The floor of 0.04 leaves a sliver about 4.6 wide in silence, so the meter can still be seen.
    LevelBar->setScaleX(std::max(0.04, zuvo::MicCapture::Level));
    const double window = Sounds::RecordMax - LEAD_IN;
    // The bar spans the time after the lead-in. Were RecordMax 5, the window would be 4.7: the bar
    // is full at 0.3 seconds, half at 2.65 and empty at 5. Clamping holds it at full before the
    // lead-in is over.
    const double left = std::clamp((Sounds::RecordMax - SinceBeep) / window, 0.0, 1.0);
    TimeBar->setScaleX(left);
}

// May be called repeatedly: the text is made once and shown again, and the button's place is
// worked out from the constants, so it does not drift.
void ItemEditor::invite() {
    if (!Item || !RecordButton) return;
    if (!InviteText) {
        InviteText = EditorPage::label(zuvo::L["RecordItsName"], 30, 360, 0xC9473D);
        InviteText->ID = "InviteText";
        InviteText->Represents = "editor row " + Item->ID + " invitation " + zuvo::L["RecordItsName"];
        InviteText->setX(INVITE_X);
        InviteText->setY(INVITE_Y);
        addChild(InviteText);
    }
    InviteText->visible = true;
    // The button pulses about its centre.
    const double w = RecordButton->ButtonImage ? RecordButton->ButtonImage->width() : 0;
    const double h = RecordButton->ButtonImage ? RecordButton->ButtonImage->height() : 0;
    // Moving the offset and the position by the same half size leaves the button where it was.
    // With a width of 100 the offset is 50 and x is 478, so the left edge stays at 428.
    RecordButton->setOffsetX(w / 2);
    RecordButton->setOffsetY(h / 2);
    RecordButton->setX(RECORD_X + w / 2);
    RecordButton->setY(BUTTONS_Y + h / 2);
    // An earlier pulse must end first, or two eases would drive the same scale.
    if (Pulse) Pulse->stop();
    Pulse = zuvo::EaseAny::start(RecordButton, zuvo::Easers::sine, PULSE_TIME);
    Pulse->add("scaleX", 1, PULSE_SCALE).add("scaleY", 1, PULSE_SCALE).setLoops(PULSES);
}

// Stopping can catch the button in mid-pulse, so its scale is put back to 1. The centred offset
// may stay, because the position set by invite matches it.
void ItemEditor::stopInvite() {
    if (Pulse) Pulse->stop();
    Pulse = nullptr;
    RecordButton->setScaleX(1);
    RecordButton->setScaleY(1);
    if (InviteText) InviteText->visible = false;
}

void ItemEditor::rowsChanged() {
    if (auto editor = Owner.lock()) editor->updateRows();
}

// Hides Stop every time, so it must not run between beepDone and stopRecording: stopRecording
// ignores calls while Stop is hidden.
void ItemEditor::updateState() {
    Stop->visible = false;
    if (!Item) {
        AddButton->ID = "AddNewItemButton";
        AddButton->visible = true;
        for (auto* c : {&PlayButton, &RecordButton, &ClearButton, &DeleteButton}) (*c)->visible = false;
        Background->visible = false;
        return;
    }
    AddButton->visible = false;
    // A pending save counts as recording, so play, record and clear stay hidden until the file has
    // been dealt with.
    const bool recording = CurrRecording.get() == this || SavePending;
    auto editor = Owner.lock();
    // With the editor gone, the microphone is taken to be present.
    const bool microphone = !(editor && editor->NoMicrophone);
    PlayButton->visible = !recording && Item->Recording != nullptr;
    RecordButton->visible = !recording && microphone;
    ClearButton->visible = !recording && Item->Recording && Item->IsUserRecording;
    DeleteButton->visible = Item->isUserAdded();
}

void ItemEditor::play() {
    if (CurrRecording || SavePending || !Item || !Item->Recording) return;
    Sounds::play(Item->Recording);
}

void ItemEditor::record() {
    if (CurrRecording || SavePending || !Item) return;
    if (auto editor = Owner.lock(); editor && editor->NoMicrophone) return;
    // Set before the updates below, because updateState reads it to hide the buttons. It also
    // keeps the row alive while it records.
    CurrRecording = std::static_pointer_cast<ItemEditor>(shared_from_this());
    stopInvite();
    updateState();
    showCue(true);
    rowsChanged();
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // The callback needs the channel that play returns only after receiving the callback, so both
    // share this holder. Emptying it in the callback lets go of the channel, which could otherwise
    // be kept alive by its own callback.
    auto channel = std::make_shared<std::shared_ptr<platform::audio::SoundChannel>>();
    *channel = Sounds::play(Sounds::Beep, [weak, channel] {
        if (*channel) (*channel)->stop();
        channel->reset();
        if (auto row = std::static_pointer_cast<ItemEditor>(weak.lock())) row->beepDone();
    });
}

// The beep's callback can arrive after abandonRecording; the check then keeps the microphone from
// starting.
void ItemEditor::beepDone() {
    if (CurrRecording.get() != this) return; // the editor closed meanwhile
    Stop->visible = true;
    zuvo::MicCapture::startRecording(LEAD_IN);
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Kept as a member so that stopRecording and abandonRecording can cancel the time limit.
    StopCall = zuvo::TimeCallback([weak] {
        if (auto row = std::static_pointer_cast<ItemEditor>(weak.lock())) row->stopRecording();
    });
    zuvo::Time::callAfter(StopCall, Sounds::RecordMax);
}

// Both the stop button and the time limit lead here. Whichever comes first clears CurrRecording,
// so the other finds nothing to do.
void ItemEditor::stopRecording() {
    if (CurrRecording.get() != this || !Stop->visible) return; // before the beep has ended
    zuvo::Time::cancelCall(StopCall);
    Stop->visible = false;
    showCue(false);
    // Cleared before updateState so the buttons can return. This drops the static's hold on the
    // row; the two handlers that call this method hold their own pointer until it returns.
    CurrRecording = nullptr;
    auto sound = zuvo::MicCapture::stopRecording();
    if (!sound) {
        // Nothing after the lead-in: the item keeps the name it had.
        updateState();
        rowsChanged();
        // Sent even though nothing was recorded, so a listener must not take it as proof of a new
        // recording.
        CollectionEditor::notify(CollectionEditor::RECORDING_DONE);
        return;
    }
    sound->setLabel(Item->ID);
    // The item has the new sound before it is on disk; SavePending blocks play, clear and delete
    // on this row until the write has been tried.
    Item->Recording = sound;
    Item->IsUserRecording = true;
    SavePending = true;
    updateState();
    rowsChanged();
    // A strong pointer, unlike the other handlers: the recording is still written if the editor
    // lets go of the row before the next frame.
    auto row = std::static_pointer_cast<ItemEditor>(shared_from_this());
    // The rows show their new state first; the encoding follows on the next frame.
    zuvo::Time::callInNextFrame(zuvo::TimeCallback([row, sound] { row->saveRecording(sound); }));
}

void ItemEditor::saveRecording(std::shared_ptr<platform::audio::Sound> sound) {
    SavePending = false;
    // If the item has been given another recording meanwhile, this one is not written. The buttons
    // return and the notice goes out whether the save succeeded, failed or was skipped.
    if (Item->Recording == sound) {
        if (auto saved = Item->saveUserSound(); !saved) {
            // Not on disk: the item goes back to what its files hold, and the parent is told.
            Item->Recording = nullptr;
            Item->IsUserRecording = false;
            Item->loadSound();
            ConfirmDialog::showFailure(saved, "NoSpaceForRecording", "RecordingNotSaved");
        }
    }
    updateState();
    rowsChanged();
    CollectionEditor::notify(CollectionEditor::RECORDING_DONE);
}

// Does nothing once stopRecording has run, so a save that is already waiting still goes ahead.
// Unlike the normal end, it sends no RECORDING_DONE.
void ItemEditor::abandonRecording() {
    if (CurrRecording.get() != this) return;
    zuvo::Time::cancelCall(StopCall);
    CurrRecording = nullptr;
    Stop->visible = false;
    showCue(false);
    updateState();
    rowsChanged();
}

void ItemEditor::clear() {
    // Clearing during a recording or before its save would be undone or cross the write, so both
    // are refused.
    if (CurrRecording || SavePending || !Item) return;
    Item->clearUserSound();
    updateState();
}

void ItemEditor::deleteItem() {
    // A recording on its way would leave a file behind for a later item of the same ID.
    if (CurrRecording || SavePending || !Item || !Item->isUserAdded()) return;
    Sounds::play(Sounds::Click);
    // Nothing is deleted here; the editor asks the parent and receives the row itself.
    if (auto editor = Owner.lock()) editor->askToDelete(std::static_pointer_cast<ItemEditor>(shared_from_this()));
}

} // namespace kiwabi
