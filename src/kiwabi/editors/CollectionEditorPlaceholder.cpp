/*
 * Shows a full-screen message about one collection with a back button as the way out. open
 * replaces an earlier screen, builds the new one and puts it on the stage. The button and the back
 * key share one handler, which leads to close. close takes the screen down first and then updates
 * the database and the settings cards, depending on whether the collection has items.
 */
#include "kiwabi/editors/CollectionEditorPlaceholder.h"

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/vector/TextFormat.h"

namespace kiwabi {

std::shared_ptr<CollectionEditorPlaceholder>
CollectionEditorPlaceholder::open(const std::shared_ptr<Collection>& collection) {
    // The earlier screen goes first: its close clears the back key handler, which would otherwise
    // wipe the one that build sets for the new screen.
    if (Singleton) Singleton->close();
    auto screen = std::make_shared<CollectionEditorPlaceholder>();
    screen->EditedCollection = collection;
    Singleton = screen;
    // build needs EditedCollection for its text and a shared_ptr owner for weak_from_this, so it
    // runs here and not in the constructor.
    screen->build();
    if (Kiwabi::GameStage) Kiwabi::GameStage->addChild(screen);
    return screen;
}

CollectionEditorPlaceholder::CollectionEditorPlaceholder() {
    ID = "CollectionEditorPlaceholder";
}

void CollectionEditorPlaceholder::build() {
    const double width = Kiwabi::LogicalScreenWidth, height = Kiwabi::LogicalScreenHeight;
    addChild(std::make_shared<glim::GlimTapTarget>(width, height));

    auto panel = std::make_shared<glim::GlimImage>(Images::Panel, false);
    panel->ID = "Panel";
    // Half of the space left over goes on each side: a panel 600 wide on a screen 1000 wide starts
    // at 200.
    panel->setX((width - panel->width()) / 2);
    panel->setY((height - panel->height()) / 2);
    addChild(panel);

    // New here means a parent's collection without items, the same test by which close deletes it.
    // One that was emptied earlier is therefore announced as new too.
    const bool isNew = EditedCollection && !EditedCollection->Builtin && EditedCollection->Items.empty();
    const std::string name =
        isNew ? "A new collection" : "Collection " + (EditedCollection ? EditedCollection->ID : "");
    const std::string lines[] = {name, "Editing collections comes in a later version.", "Tap the arrow to go back."};
    // The block of text is placed around the middle: on a screen 800 high the lines start at 310,
    // 400 and 450. The larger step follows the bold first line.
    double y = height / 2 - 90;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        platform::vector::TextFormat format("Arial", i == 0 ? 40 : 28, 0x3B4A6B, i == 0, false,
                                            platform::vector::TextAlign::Left);
        auto text = glim::GlimImage::fromText(lines[i], format, true);
        text->ID = "Text";
        text->Represents = lines[i];
        text->interactive = false;
        text->setX((width - text->width()) / 2);
        text->setY(y);
        y += i == 0 ? 90 : 50;
        addChild(text);
    }

    BackButton = std::make_shared<glim::GlimButton>(nullptr, Images::BackButton, nullptr, false);
    BackButton->ID = "BackButton";
    BackButton->Represents = "back to the settings";
    BackButton->setX(SettingsEditor::BACK_X);
    BackButton->setY(SettingsEditor::BACK_Y);
    // The handler is stored in the button, which this screen owns, and in the app's back key. A
    // strong pointer there would keep the screen alive through its own button.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    auto back = [weak] {
        if (auto self = std::static_pointer_cast<CollectionEditorPlaceholder>(weak.lock())) self->close();
    };
    BackButton->ClickHandler = [back](const std::optional<zuvo::Value>&) { back(); };
    addChild(BackButton);
    Kiwabi::BackButtonHandler = back;
}

void CollectionEditorPlaceholder::close() {
    // The button and the back key can both arrive; the second call must not remove the collection
    // or play the click again.
    if (Closed) return;
    Closed = true;
    // Keeps the screen, and with it the collection that c refers to below, alive after the stage
    // and Singleton have let go.
    auto keep = std::static_pointer_cast<CollectionEditorPlaceholder>(shared_from_this());
    removeFromParent();
    if (Singleton == keep) Singleton.reset();
    Kiwabi::BackButtonHandler = nullptr;
    Sounds::play(Sounds::Click);

    auto settings = SettingsEditor::Singleton;
    const auto& c = EditedCollection;
    if (c && !c->Builtin && c->Items.empty()) {
        // The database entry goes whether or not a settings screen exists; the card is removed
        // just when there is one.
        CollectionDB::removeCollection(c);
        if (settings) settings->removeCollection(c);
    } else if (c && settings) {
        settings->addCollection(c);
    }
    // The settings come back last, when their cards already match the database.
    SettingsEditor::unhide();
}

} // namespace kiwabi
