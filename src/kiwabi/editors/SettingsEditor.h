// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parents' settings: every collection as a large card in a two-column grid that scrolls
// up and down, the built-in collections first, then the parents' own. Each card shows the
// collection's first picture and its on/off switch, which decides whether the games play
// it; the last collection switched on has no switch, so one always stays on (a short line
// in its place says why). Each card carries the collection's name below it. Tapping a card
// opens the collection editor on it; the plus card after the last one makes a new
// collection while there are fewer than 20 of the parents' own: it goes the moment the
// 20th is kept and comes back when one goes. The back button and the back key return to
// the main menu, rebuilt when the switches changed.
//
// The screen lies on the game stage at its top-left, over the hidden main menu. While a
// collection editor is open it is hidden; the editor calls unhide, and addCollection or
// removeCollection, when it closes. Each time the grid has been laid out the app object
// gets "SettingsReady" (the parents' tutorial waits for it). The button at the top right
// opens the parents' preferences in the same way.
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimButton;
class GlimTexture;
class GlimTouchScroller;
} // namespace glim
namespace platform {
class EventDispatcher;
}
namespace platform::vector {
class Node;
class SvgSheet;
} // namespace platform::vector

namespace kiwabi {

class Collection;
class CollectionIcon;

class SettingsEditor : public glim::GlimObjectContainer {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    static constexpr const char* SETTINGS_READY = "SettingsReady";
    static constexpr std::size_t MAX_USER_COLLECTIONS = 20;
    static constexpr double FIRST_X = 60, STEP_X = 300, LAST_X = 360, STEP_Y = 360, ICON_HEIGHT = 300;
    static constexpr double ICON_SIZE = 256;
    // The name under each card, below its switch; the grid's height leaves room for the last.
    static constexpr double NAME_Y = 286, NAME_ROOM = 40;

    static inline std::shared_ptr<SettingsEditor> Singleton;
    // Whether the device can take photos (the plus card needs it); none: the desktop's photo
    // picker, which is always there.
    static inline std::function<bool()> HasCamera;
    // Opens the collection editor on a collection; none: CollectionEditor::open.
    static inline std::function<void(const CollectionPtr&)> OpenCollectionEditor;
    // Where "SettingsReady" goes; none: the app object (App::Notices).
    static inline platform::EventDispatcher* Notices = nullptr;
    // The statics above as they start.
    static void reset() {
        Singleton.reset();
        HasCamera = nullptr;
        OpenCollectionEditor = nullptr;
        Notices = nullptr;
    }

    // Makes the main menu's settings button open this screen.
    static void install();
    // Makes the screen (unless one is open), adds it to the game stage and builds it.
    static std::shared_ptr<SettingsEditor> open();
    // Shows the screen again after a collection editor and takes back the back key.
    static void unhide();

    // Closes the screen and shows the main menu again. The back button and the back key.
    void backToMain();
    // A collection the grid does not show yet gets its card after the last collection's,
    // in front of the plus card.
    void addCollection(const CollectionPtr& collection);
    // The collection's card leaves the grid, which is laid out again.
    void removeCollection(const CollectionPtr& collection);
    // Opens the parents' preferences over this screen, which hides until they close.
    void openPreferences();
    // Every text of the screen drawn again, after the language changed.
    void relabel();
    // The collection's card is drawn again from its items as they are now (its first picture
    // may have gone); nothing for a collection without a card.
    void refreshCollection(const CollectionPtr& collection);
    // Scrolls the grid to the collection's card (a collection just added from a file), now
    // or once the grid has been laid out with it.
    void focusCollection(const CollectionPtr& collection);

    // Where the grid's icon i stands inside the scroller's content, and the content's height
    // for count icons.
    static std::pair<double, double> placeOf(std::size_t i);
    static int contentHeightFor(std::size_t count);

    std::shared_ptr<glim::GlimTouchScroller> Scroller;
    std::shared_ptr<glim::GlimButton> BackButton;
    // Top right: opens the parents' preferences ("settings preferences").
    std::shared_ptr<glim::GlimButton> PreferencesButton;
    std::shared_ptr<glim::GlimTexture> PreferencesTexture;
    // "Add from a file": the collection files of the export folder to choose from.
    std::shared_ptr<glim::GlimButton> ImportButton;
    std::shared_ptr<glim::GlimTexture> ImportTexture;
    // In display order; the new-collection icon, when there is one, is last.
    std::vector<std::shared_ptr<CollectionIcon>> CollectionButtons;
    // Every icon texture this screen made; released when it closes.
    std::vector<std::shared_ptr<glim::GlimTexture>> CollectionTextures;
    bool HasAddButton = false;
    int IconsToLoad = 0;
    std::map<CollectionPtr, bool> Displayed;
    bool Ready = false;

    SettingsEditor();
    ~SettingsEditor() override;

private:
    struct Slot;

    void build();
    // Makes the card for the collection in the slot; it is ready now or once its picture is.
    void makeCardIcon(const std::shared_ptr<Slot>& slot, std::function<void()> ready = nullptr);
    // Offers the plus card while the parents have fewer than 20 collections, and not otherwise.
    // True when it added the plus card (and so laid the grid out).
    bool updateAddButton();
    void iconReady();
    void makeNewCollectionIcon(const std::shared_ptr<Slot>& slot);
    void layout();
    // "Add from a file" (not under the child lock) and "Preferences", in the top-right corner.
    void makeTopButtons();
    void updateSwitches();
    void toggle(const CollectionPtr& collection);
    void editCollection(const CollectionPtr& collection);
    void newCollection();
    std::shared_ptr<platform::vector::Node> sheetPart(int sheet, const char* part);

    void scrollToFocus();
    void chooseFile();

    std::vector<std::shared_ptr<Slot>> Slots; // one per place, in display order
    CollectionPtr FocusCollection;
    std::shared_ptr<platform::vector::SvgSheet> CardSheet, PlusSheet;
    bool Closed = false;
};

} // namespace kiwabi
