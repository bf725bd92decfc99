// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/SettingsEditor.h"

#include <algorithm>
#include <cmath>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/CollectionIcon.h"
#include "kiwabi/editors/CollectionSharing.h"
#include "kiwabi/editors/EditorPage.h"
#include "kiwabi/editors/ImportChooser.h"
#include "kiwabi/editors/PreferencesEditor.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/App.h"
#include "platform/Files.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgSheet.h"
#include "zuvo/Console.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace {
// The card art is drawn 256 units square, the size of an icon; item pictures are 512.
constexpr double CARD_SCALE = 1;
constexpr double PICTURE_SCALE = 0.5;
constexpr double PLUS_SCALE = 1.4, PLUS_X = 30, PLUS_Y = 30;
std::string collectionName(const Collection& c) {
    return c.displayName();
}

// Where the switch would be on the last collection switched on: a short line saying why not.
std::shared_ptr<glim::GlimObjectContainer> lastOnHint() {
    // Made hidden and not yet attached: updateSwitches() adds it to the card that needs it and
    // then has showSwitch() settle the card's switch.
    auto hint = std::make_shared<glim::GlimObjectContainer>();
    hint->ID = "LastOnHint";
    hint->Represents = "settings hint " + zuvo::L["LastOnHint"];
    hint->interactive = false;
    constexpr double W = 236, H = 44;
    auto pill = EditorPage::bar(W, H, 0xEEF1F6);
    hint->addChild(pill);
    // The text may take 236 - 16 = 220, which leaves at least 8 at each end of the pill.
    auto text = EditorPage::label(zuvo::L["LastOnHint"], 20, W - 16);
    text->setX((W - text->width()) / 2);
    text->setY((H - text->height()) / 2);
    hint->addChild(text);
    hint->setX((SettingsEditor::ICON_SIZE - W) / 2);
    hint->setY(CollectionIcon::TOGGLE_Y + 6);
    hint->visible = false;
    return hint;
}
} // namespace

// One place of the grid: the collection it is for (none for the plus card) and its icon once
// the icon is ready.
struct SettingsEditor::Slot {
    CollectionPtr SlotCollection;
    // Null while the item's picture is on its way. layout() passes over such a slot, and
    // refreshCollection() leaves it alone.
    std::shared_ptr<CollectionIcon> Icon;
};

// Hooks the screen into the main menu, whose OpenSettings then makes the screen or returns the one
// already open.
void SettingsEditor::install() {
    MainMenu::OpenSettings = [] { open(); };
}

std::shared_ptr<SettingsEditor> SettingsEditor::open() {
    if (Singleton) return Singleton;
    auto editor = std::make_shared<SettingsEditor>();
    // Set before build(), because build() can get as far as layout(), which sends SETTINGS_READY,
    // and a listener may look for the screen here.
    Singleton = editor;
    if (App::GameStage) App::GameStage->addChild(editor);
    editor->build();
    return editor;
}

// Shows the screen again after a page that lay over it. Making it visible is not enough:
// PreferencesEditor::close() clears the back key handler, so it is installed anew here.
void SettingsEditor::unhide() {
    auto editor = Singleton;
    if (!editor) return;
    editor->visible = true;
    // App::BackButtonHandler is global; a strong pointer in it would keep a closed screen alive.
    std::weak_ptr<glim::GlimObject> weak = editor;
    App::BackButtonHandler = [weak] {
        if (auto self = std::static_pointer_cast<SettingsEditor>(weak.lock())) self->backToMain();
    };
}

SettingsEditor::SettingsEditor() {
    ID = "SettingsEditor";
}

SettingsEditor::~SettingsEditor() = default;

// Fills two columns row by row: icon 0 is top left, 1 top right, 2 starts the second row, and 5 is
// in the right column of the third.
std::pair<double, double> SettingsEditor::placeOf(std::size_t i) {
    return {FIRST_X + STEP_X * double(i % 2), EditorPage::TOP_MARGIN + STEP_Y * double(i / 2)};
}

int SettingsEditor::contentHeightFor(std::size_t count) {
    // Needed before the subtraction: count is unsigned, and 0 - 1 would wrap to a huge index.
    if (count == 0) return 0;
    // The last icon is in the lowest row, so its place gives the height: 3 and 4 icons both end in
    // the second row and need the same.
    return int(placeOf(count - 1).second + ICON_HEIGHT + NAME_ROOM);
}

// Reads a sheet of drawings at first use and keeps it for later parts. Returns null, with a line
// on the console, when the sheet can't be read or has no such part; callers then draw the icon
// without it.
std::shared_ptr<platform::vector::Node> SettingsEditor::sheetPart(int sheet, const char* part) {
    // A reference, so that the assignment below fills the member. A failed read leaves it empty,
    // and the next call tries again.
    auto& loaded = sheet == 1 ? CardSheet : PlusSheet;
    if (!loaded) {
        const auto path = (platform::Files::appFolder() / ImageTable::sheetPath(sheet)).string();
        auto read = platform::vector::SvgSheet::fromFile(path);
        if (!read) {
            zuvo::Console::error("Couldn't read drawing " + path + ": " + read.error());
            return nullptr;
        }
        loaded = *read;
    }
    auto made = loaded->makePart(part);
    if (!made) zuvo::Console::error(std::string("Missing drawing ") + part);
    return made;
}

// Lists the collections as slots, then starts an icon for each. Pictures may arrive in any order
// or at once: each finished icon counts IconsToLoad down, and the last one lays out the grid.
void SettingsEditor::build() {
    // Without the hook, a camera is taken to be there. The plus card depends on it and on the
    // number of user collections.
    const bool camera = !HasCamera || HasCamera();
    HasAddButton = camera && CollectionDB::UserCollections.size() < MAX_USER_COLLECTIONS;

    Scroller = EditorPage::addList(*this, "settings grid");

    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    auto back = [weak] {
        if (auto self = std::static_pointer_cast<SettingsEditor>(weak.lock())) self->backToMain();
    };
    BackButton = EditorPage::addBackButton(*this, "back to the main menu", back);
    makeTopButtons();

    std::vector<CollectionPtr> all = CollectionDB::SystemCollections;
    all.insert(all.end(), CollectionDB::UserCollections.begin(), CollectionDB::UserCollections.end());
    // Set in full before any icon is started. With four collections and the plus card it is 5, and
    // the grid waits for the fifth; counting as they start would lay it out after the first that
    // is ready at once.
    IconsToLoad = int(all.size()) + (HasAddButton ? 1 : 0);
    // The slots fix the order of the grid, whichever picture comes first: the system's
    // collections, then the user's.
    for (const auto& c : all) Slots.push_back(std::make_shared<Slot>(Slot{c, nullptr}));
    // The plus card is a slot without a collection and stays last. addCollection() and
    // updateAddButton() look for it at the end of the list.
    if (HasAddButton) Slots.push_back(std::make_shared<Slot>());

    // Copies: an icon that is ready at once may lay the grid out (and change nothing else).
    const auto slots = Slots;
    for (const auto& slot : slots) {
        if (slot->SlotCollection)
            makeCardIcon(slot);
        else
            makeNewCollectionIcon(slot);
    }
    // With no icons there is no iconReady() to lead to the layout, and the screen would never
    // report itself ready.
    if (slots.empty()) layout();
}

// Also runs for a new language, so it first drops the buttons of the time before. The buttons are
// placed by their measured widths, since translated words differ in length.
void SettingsEditor::makeTopButtons() {
    // The button leaves the screen before the page it draws from is disposed of. On the first run
    // both are null and nothing happens.
    auto drop = [](std::shared_ptr<glim::GlimButton>& button, std::shared_ptr<glim::GlimTexture>& texture) {
        if (button) button->removeFromParent();
        button.reset();
        if (texture && texture->Page) texture->Page->dispose();
        texture.reset();
    };
    drop(ImportButton, ImportTexture);
    drop(PreferencesButton, PreferencesTexture);
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // From the top-right corner leftwards, clear of the back button.
    double right = App::LogicalScreenWidth - 20;
    // A collection from a file, never for a locked child.
    if (!ChildLock::enabled()) {
        ImportButton = EditorPage::textButton(
            zuvo::L["ImportButton"], "settings import from a file", 320,
            [weak] {
                if (auto self = std::static_pointer_cast<SettingsEditor>(weak.lock())) self->chooseFile();
            },
            ImportTexture);
        ImportButton->ID = "ImportButton";
        right -= ImportButton->ButtonImage->width();
        ImportButton->setX(right);
        ImportButton->setY(18);
        addChild(ImportButton);
        right -= 14;
    }
    // What is left up to 140 past the back button's x. A long import label can make this less than
    // 260, and the preferences button is then held to the smaller width.
    const double room = right - (EditorPage::BACK_X + 140);
    PreferencesButton = EditorPage::textButton(
        zuvo::L["Preferences"], "settings preferences", std::min(260.0, room),
        [weak] {
            if (auto self = std::static_pointer_cast<SettingsEditor>(weak.lock())) self->openPreferences();
        },
        PreferencesTexture);
    PreferencesButton->ID = "PreferencesButton";
    PreferencesButton->setX(right - PreferencesButton->ButtonImage->width());
    PreferencesButton->setY(18);
    addChild(PreferencesButton);
}

// Hides this screen and leaves a callback for when the preferences close. The test on Singleton
// keeps a second tap from replacing the callback of a page that is open.
void SettingsEditor::openPreferences() {
    if (Closed || PreferencesEditor::Singleton) return;
    Sounds::play(Sounds::Click);
    visible = false;
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    PreferencesEditor::Closed = [weak](bool languageChanged) {
        auto self = std::static_pointer_cast<SettingsEditor>(weak.lock());
        // Here Closed is this screen's own flag, not the callback of the same name being set.
        if (!self || self->Closed) return;
        // Done while the screen is still hidden, so that it comes back with its texts already
        // changed where they can be.
        if (languageChanged) self->relabel();
        unhide();
    };
    PreferencesEditor::open();
}

// Puts the screen's words in the new language: the top buttons are remade, and each finished card
// is replaced through refreshCollection().
void SettingsEditor::relabel() {
    if (Closed) return;
    makeTopButtons();
    for (const auto& slot : Slots) {
        // The plus card is skipped here, and an icon still being made needs no help: it looks its
        // name up when its picture arrives.
        if (!slot->SlotCollection || !slot->Icon) continue;
        // updateSwitches() makes a hint only where there is none, so the old one must go for its
        // text to change. An old card still waiting for its successor's picture gets its new hint
        // that way.
        if (auto& hint = slot->Icon->LastOnHint) {
            hint->removeFromParent();
            hint.reset();
        }
        refreshCollection(slot->SlotCollection);
    }
    updateSwitches();
}

// Draws a collection's card once its first item's picture is there, then puts the icon in the
// slot. Without `ready`, the icon counts towards IconsToLoad; with it, the caller takes over and
// the count is not touched.
void SettingsEditor::makeCardIcon(const std::shared_ptr<Slot>& slot, std::function<void()> ready) {
    const CollectionPtr collection = slot->SlotCollection;
    // Marked before the picture is asked for, so that addCollection() refuses the same collection
    // in the meantime.
    Displayed[collection] = true;
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // Holds the screen weakly but the slot strongly. A slot taken out of the grid while its
    // picture loads still finishes and pays off its part of the count, yet it never shows, because
    // layout() goes by Slots.
    auto finish = [weak, slot, ready](std::shared_ptr<platform::vector::Node> picture) {
        auto self = std::static_pointer_cast<SettingsEditor>(weak.lock());
        if (!self || self->Closed) return; // the screen closed while the picture was on its way
        auto art = platform::vector::Group::create();
        if (auto card = self->sheetPart(1, "cardfront")) {
            card->setScale(CARD_SCALE);
            art->addChild(card);
        }
        if (picture) {
            // The scale goes on a holder, which leaves whatever scale the picture itself has
            // untouched.
            auto holder = platform::vector::Group::create();
            holder->addChild(picture);
            holder->setScale(PICTURE_SCALE);
            art->addChild(holder);
        }
        auto texture = glim::GlimTexture::fromDisplayObject(art, glim::Rectangle{0, 0, ICON_SIZE, ICON_SIZE});
        // Kept so that backToMain(), or the card's replacement, can dispose of its page.
        if (texture) self->CollectionTextures.push_back(texture);

        const CollectionPtr c = slot->SlotCollection;
        auto icon = CollectionIcon::forCollection(c, texture);
        icon->CollectionButton->ClickHandler = [weak](const std::optional<zuvo::Value>& context) {
            auto editor = std::static_pointer_cast<SettingsEditor>(weak.lock());
            // The collection comes from the value the button passes along; a tap without one does
            // nothing.
            if (editor && context) editor->editCollection(context->objectAs<Collection>());
        };
        auto toggle = [weak, c](const std::optional<zuvo::Value>&) {
            if (auto editor = std::static_pointer_cast<SettingsEditor>(weak.lock())) editor->toggle(c);
        };
        // One handler does for both halves of the switch, since toggle() goes by the collection's
        // state and not by the half that was tapped.
        icon->ToggleOn->ClickHandler = toggle;
        icon->ToggleOff->ClickHandler = toggle;
        // The name on a soft white pill, readable over the sky and the hills alike.
        auto text = EditorPage::label(collectionName(*c), 26, ICON_SIZE - 24);
        auto name = std::make_shared<glim::GlimObjectContainer>();
        name->ID = "CollectionName";
        name->Represents = "settings name " + c->ID + " " + collectionName(*c);
        name->interactive = false;
        // The pill follows the text with 12 at each side and 3 above and below. The label was
        // limited to ICON_SIZE - 24, so the pill is at most as wide as the card.
        const double w = text->width() + 24, h = text->height() + 6;
        auto pill = EditorPage::bar(w, h, 0xFFFFFF);
        pill->alpha = 0.8;
        name->addChild(pill);
        text->setX(12);
        text->setY(3);
        name->addChild(text);
        name->setX((ICON_SIZE - w) / 2);
        name->setY(NAME_Y);
        icon->addChild(name);
        // A first setting for this card alone. Whether it is the last one switched on depends on
        // the others, which updateSwitches() settles at layout.
        icon->showSwitch(c->Active, true);
        // Must come before the calls below: layout() and the swap in refreshCollection() both take
        // the new icon from the slot.
        slot->Icon = icon;
        if (ready)
            ready();
        else
            self->iconReady();
    };

    std::shared_ptr<GameItem> first = collection->Items.empty() ? nullptr : collection->Items.front();
    if (!first) {
        // Runs at once, inside this call, so an empty collection may complete the count before
        // makeCardIcon() returns.
        finish(nullptr); // the blank card
        return;
    }
    first->getDisplayObject(finish);
}

// Needs no item picture, so the icon is finished before this returns. The caller must have counted
// it in IconsToLoad already, because iconReady() at the end takes it off.
void SettingsEditor::makeNewCollectionIcon(const std::shared_ptr<Slot>& slot) {
    auto art = platform::vector::Group::create();
    if (auto plus = sheetPart(2, "plusbutton")) {
        plus->setScale(PLUS_SCALE);
        plus->setX(PLUS_X);
        plus->setY(PLUS_Y);
        art->addChild(plus);
    }
    auto texture = glim::GlimTexture::fromDisplayObject(art, glim::Rectangle{0, 0, ICON_SIZE, ICON_SIZE});
    if (texture) CollectionTextures.push_back(texture);
    auto icon = CollectionIcon::forNewCollection(texture);
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    icon->CollectionButton->ClickHandler = [weak](const std::optional<zuvo::Value>&) {
        if (auto editor = std::static_pointer_cast<SettingsEditor>(weak.lock())) editor->newCollection();
    };
    slot->Icon = icon;
    iconReady();
}

void SettingsEditor::iconReady() {
    if (--IconsToLoad <= 0) {
        // Brings the count back to zero if it ran below, since other methods test for exactly 0 to
        // know that nothing is awaited.
        IconsToLoad = 0;
        layout();
    }
}

// Rebuilds the list of shown icons from the slots and places each, so it can run again after any
// change. It sends SETTINGS_READY every time and not just the first, so a listener has to put up
// with repeats.
void SettingsEditor::layout() {
    if (Closed || !Scroller) return;
    CollectionButtons.clear();
    for (const auto& slot : Slots)
        if (slot->Icon) CollectionButtons.push_back(slot->Icon);
    for (std::size_t i = 0; i < CollectionButtons.size(); ++i) {
        auto& icon = CollectionButtons[i];
        // Icons already in the grid only move; a new or replaced one is added.
        if (icon->parent() != Scroller->Content.get()) Scroller->Content->addChild(icon);
        auto [x, y] = placeOf(i);
        icon->setX(x);
        icon->setY(y);
    }
    Scroller->ContentHeight = contentHeightFor(CollectionButtons.size());
    // Before the notice below, so that a listener finds the switches as they should be.
    updateSwitches();
    Ready = true;
    // After ContentHeight is set, because the scroll position is limited by it.
    scrollToFocus();
    // This class's own Notices goes first, and App::Notices is the fallback. With neither, no
    // notice is sent.
    platform::EventDispatcher* target = Notices;
    if (!target) target = App::Notices;
    if (target) {
        platform::Event ready(SETTINGS_READY);
        target->dispatchEvent(ready);
    }
}

void SettingsEditor::updateSwitches() {
    const auto& active = CollectionDB::Collections;
    // Set only when exactly one collection is on; with two or more, each can be switched off.
    const CollectionPtr lastOn = active.size() == 1 ? active.front() : nullptr;
    for (const auto& icon : CollectionButtons) {
        const auto& c = icon->IconCollection;
        // The plus card has no collection and no switch to show.
        if (!c) continue;
        if (c == lastOn && !icon->LastOnHint) {
            // Made for the one card that needs it, when it first does.
            icon->LastOnHint = lastOnHint();
            icon->addChild(icon->LastOnHint);
        }
        icon->showSwitch(c->Active, c != lastOn);
    }
}

void SettingsEditor::toggle(const CollectionPtr& collection) {
    if (!collection) return;
    const auto& active = CollectionDB::Collections;
    // The last collection switched on stays on (its switch is not shown).
    if (collection->Active && active.size() == 1 && active.front() == collection) return;
    // The flag, the stored setting and the database's list change together here. The list comes
    // before the index and the switches, which both go by it.
    collection->Active = !collection->Active;
    if (collection->Active)
        Settings::setCollectionEnabled(collection->ID);
    else
        Settings::setCollectionDisabled(collection->ID);
    CollectionDB::updateCollectionActiveness(collection);
    // Switching off shortens the list, so an index past its end wraps round: 4 with 4 collections
    // left becomes 0, while 2 stays 2. The test avoids a remainder by zero.
    if (!CollectionDB::Collections.empty()) App::CollectionIndex %= int(CollectionDB::Collections.size());
    MainMenu::CollectionsUpdated = true;
    // Each card is looked at and not just the tapped one: going from two to one, or back, changes
    // the switch of the other card.
    updateSwitches();
}

void SettingsEditor::editCollection(const CollectionPtr& collection) {
    if (!collection || Closed) return;
    if (OpenCollectionEditor)
        OpenCollectionEditor(collection);
    else
        CollectionEditor::open(collection);
    Sounds::play(Sounds::Click);
    visible = false;
}

void SettingsEditor::newCollection() {
    // The limit is tested again at the tap, independently of whether the plus card is still on
    // show.
    if (Closed || CollectionDB::UserCollections.size() >= MAX_USER_COLLECTIONS) return;
    Sounds::play(Sounds::Click);
    auto collection = CollectionDB::makeNewCollection();
    // Nothing was made, so the screen stays visible and no editor opens.
    if (!collection) return;
    if (OpenCollectionEditor)
        OpenCollectionEditor(collection);
    else
        CollectionEditor::open(collection);
    visible = false;
}

// Takes in a collection that came while the screen was open. One that is already in the grid, or
// whose picture is still loading, is ignored.
void SettingsEditor::addCollection(const CollectionPtr& collection) {
    if (!collection || Closed || Displayed.count(collection)) return;
    auto slot = std::make_shared<Slot>(Slot{collection, nullptr});
    auto at = Slots.end();
    // A new card goes in front of the plus card, so that the plus card stays last; without one it
    // goes to the end.
    if (HasAddButton && !Slots.empty() && !Slots.back()->SlotCollection) at = Slots.end() - 1;
    Slots.insert(at, slot);
    MainMenu::CollectionsUpdated = true;
    updateAddButton();
    IconsToLoad = 1;
    makeCardIcon(slot);
}

// Brings the plus card in line with the camera and the limit. Returns true only when it added the
// card, which goes through iconReady() and with that to a layout; after a removal, or no change,
// laying out is left to the caller.
bool SettingsEditor::updateAddButton() {
    const bool camera = !HasCamera || HasCamera();
    const bool offer = camera && CollectionDB::UserCollections.size() < MAX_USER_COLLECTIONS;
    const bool shown = !Slots.empty() && !Slots.back()->SlotCollection;
    if (offer && !shown) {
        auto slot = std::make_shared<Slot>();
        Slots.push_back(slot);
        HasAddButton = true;
        // Counted before the icon is made, since making it takes one off straight away.
        ++IconsToLoad;
        makeNewCollectionIcon(slot); // ready at once: the grid is laid out again
        return true;
    }
    if (!offer && shown) {
        if (Slots.back()->Icon) Slots.back()->Icon->removeFromParent();
        Slots.pop_back();
        HasAddButton = false;
    }
    return false;
}

// Replaces a card whose name or items changed. The old one stays in the grid until the new one is
// drawn, so there is no hole while the picture loads.
void SettingsEditor::refreshCollection(const CollectionPtr& collection) {
    if (!collection || Closed || !Displayed.count(collection)) return;
    auto it = std::find_if(Slots.begin(), Slots.end(),
                           [&](const std::shared_ptr<Slot>& s) { return s->SlotCollection == collection; });
    if (it == Slots.end() || !(*it)->Icon) return; // still being made: it shows the items as they are
    auto slot = *it;
    auto old = slot->Icon;
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    makeCardIcon(slot, [weak, old] {
        auto self = std::static_pointer_cast<SettingsEditor>(weak.lock());
        if (!self) return;
        // The new card takes the old one's place; the old card's texture goes with it.
        old->removeFromParent();
        // The old card's button leads to its texture, which is how it is found in
        // CollectionTextures. It is erased there as well as disposed of, so that backToMain()
        // doesn't dispose of the page again.
        const auto texture = old->CollectionButton ? old->CollectionButton->ButtonImage : nullptr;
        if (texture && texture->Texture) {
            auto& all = self->CollectionTextures;
            auto gone = std::find(all.begin(), all.end(), texture->Texture);
            if (gone != all.end()) {
                if ((*gone)->Page) (*gone)->Page->dispose();
                all.erase(gone);
            }
        }
        // While other icons are awaited, the last of them lays the grid out; doing it now would
        // show an unfinished one.
        if (self->IconsToLoad == 0) self->layout();
    });
}

void SettingsEditor::chooseFile() {
    // Also ignored while the screen is hidden under another page.
    if (Closed || !visible) return;
    Sounds::play(Sounds::Click);
    ImportChooser::open([](const std::filesystem::path& file) { CollectionSharing::openFile(file); });
}

// Before the grid is ready this only remembers the collection, and layout() does the scrolling. A
// null collection drops a wish still waiting.
void SettingsEditor::focusCollection(const CollectionPtr& collection) {
    FocusCollection = collection;
    if (Ready && IconsToLoad == 0) scrollToFocus();
}

void SettingsEditor::scrollToFocus() {
    if (!FocusCollection || !Scroller) return;
    for (std::size_t i = 0; i < CollectionButtons.size(); ++i) {
        if (CollectionButtons[i]->IconCollection != FocusCollection) continue;
        // The card in the middle of the view where the grid allows.
        const double y = placeOf(i).second + ICON_HEIGHT / 2 - Scroller->ViewHeight / 2.0;
        // Content shorter than the view would give a negative limit, and clamp needs its upper
        // bound no lower than 0. With content of 1000 in a view of 600 the limit is 400: a wish
        // for 550 becomes 400, one for -80 becomes 0.
        const double most = std::max(0.0, double(Scroller->ContentHeight - Scroller->ViewHeight));
        Scroller->scrollTo(0, std::clamp(y, 0.0, most));
        // Used up once met, so that later layouts don't pull the view back. A collection not yet
        // in the grid is kept for the next layout.
        FocusCollection = nullptr;
        return;
    }
}

void SettingsEditor::removeCollection(const CollectionPtr& collection) {
    if (!collection || Closed) return;
    auto it = std::find_if(Slots.begin(), Slots.end(),
                           [&](const std::shared_ptr<Slot>& s) { return s->SlotCollection == collection; });
    if (it != Slots.end()) {
        if ((*it)->Icon) (*it)->Icon->removeFromParent();
        Slots.erase(it);
        MainMenu::CollectionsUpdated = true;
    }
    // Done even when no slot was found, so that the collection can be added again later.
    Displayed.erase(collection);
    // With icons awaited, the last one brings the layout. Otherwise updateAddButton() is asked
    // first: if the removal makes room below the limit and the plus card returns, that has laid
    // the grid out already.
    if (IconsToLoad == 0 && !updateAddButton()) layout();
}

void SettingsEditor::backToMain() {
    if (Closed) return;
    // Up before anything is taken apart: pictures still on their way look at it and give up.
    Closed = true;
    // Leaving the stage and Singleton may drop the last references; this one keeps the members
    // alive to the end of the method.
    auto keep = std::static_pointer_cast<SettingsEditor>(shared_from_this());
    removeFromParent();
    if (Singleton == keep) Singleton.reset();
    // The screen is off the stage by now, so no icon is still being drawn from these pages.
    for (auto& texture : CollectionTextures)
        if (texture && texture->Page) texture->Page->dispose();
    CollectionTextures.clear();
    if (ImportTexture && ImportTexture->Page) ImportTexture->Page->dispose();
    ImportTexture.reset();
    if (PreferencesTexture && PreferencesTexture->Page) PreferencesTexture->Page->dispose();
    PreferencesTexture.reset();
    CollectionButtons.clear();
    Slots.clear();
    Displayed.clear();
    Sounds::play(Sounds::Click);
    // A menu that is still there is shown again; otherwise the app is asked for one.
    if (auto menu = std::dynamic_pointer_cast<MainMenu>(App::MainMenuContainer))
        menu->show();
    else
        App::showMainMenu();
    App::BackButtonHandler = nullptr;
}

} // namespace kiwabi
