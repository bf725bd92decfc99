// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/CollectionIcon.h"

#include "glim/controls/GlimButton.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/collections/Collection.h"

namespace kiwabi {

// Builds the cards of the settings screen: one for a collection, with a switch, and one for making
// a new collection, without. The switch is two buttons in the same place, and showSwitch makes at
// most one of them visible. It also shades the card and rewrites its Represents text, so it has to
// be called whenever the state changes.
std::shared_ptr<CollectionIcon> CollectionIcon::forCollection(const std::shared_ptr<Collection>& collection,
                                                              const std::shared_ptr<glim::GlimTexture>& card) {
    auto icon = std::make_shared<CollectionIcon>();
    icon->ID = "CollectionIcon";
    icon->IconCollection = collection;
    icon->CollectionButton = std::make_shared<glim::GlimButton>(nullptr, card, nullptr, false);
    icon->CollectionButton->ID = "CollectionButton";
    // Lets a click handler tell which collection's card was pressed.
    icon->CollectionButton->ClickContext = zuvo::Value::object(collection, "Collection");
    icon->addChild(icon->CollectionButton);

    const std::string id = collection ? collection->ID : std::string();
    auto toggle = [&](const Images::TexturePtr& texture, const char* name) {
        auto button = std::make_shared<glim::GlimButton>(nullptr, texture, nullptr, false);
        button->ID = name;
        button->Represents = "settings switch " + id;
        button->setX(TOGGLE_X);
        button->setY(TOGGLE_Y);
        icon->addChild(button);
        return button;
    };
    icon->ToggleOn = toggle(Images::ToggleOn, "ToggleOn");
    icon->ToggleOff = toggle(Images::ToggleOff, "ToggleOff");
    // A card without a collection starts as on.
    icon->showSwitch(!collection || collection->Active, true);
    return icon;
}

std::shared_ptr<CollectionIcon> CollectionIcon::forNewCollection(const std::shared_ptr<glim::GlimTexture>& card) {
    auto icon = std::make_shared<CollectionIcon>();
    icon->ID = "NewCollectionIcon";
    icon->CollectionButton = std::make_shared<glim::GlimButton>(nullptr, card, nullptr, false);
    icon->CollectionButton->ID = "NewCollectionButton";
    icon->CollectionButton->Represents = "settings new collection";
    icon->addChild(icon->CollectionButton);
    return icon;
}

// Does nothing on the card for a new collection, which has no switch buttons. With offerSwitch
// false both buttons are hidden and LastOnHint, if set, shows instead.
void CollectionIcon::showSwitch(bool on, bool offerSwitch) {
    if (!ToggleOn || !ToggleOff) return;
    On = on;
    ToggleOn->visible = offerSwitch && on;
    ToggleOff->visible = offerSwitch && !on;
    if (LastOnHint) LastOnHint->visible = !offerSwitch;
    CollectionButton->setShade(on ? 1 : OFF_SHADE);
    const std::string id = IconCollection ? IconCollection->ID : std::string();
    // The text carries the state as well: a collection with ID "pets" reads "settings card pets
    // on" or "settings card pets off".
    CollectionButton->Represents = "settings card " + id + (on ? " on" : " off");
}

} // namespace kiwabi
