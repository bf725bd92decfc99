// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One card of the settings grid: the collection's card (its first picture on the card art)
// and, below it, the on/off switch, two buttons of which one shows at a time. A switched-off
// collection's card is dimmed. The new-collection card has the card button only.
#include <memory>
#include <string>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimButton;
class GlimTexture;
} // namespace glim

namespace kiwabi {

class Collection;

class CollectionIcon : public glim::GlimObjectContainer {
public:
    static constexpr double TOGGLE_X = 50, TOGGLE_Y = 220;
    static constexpr double OFF_SHADE = 0.6;

    // A collection's card; the texture is made by the caller (the settings editor owns it).
    static std::shared_ptr<CollectionIcon> forCollection(const std::shared_ptr<Collection>& collection,
                                                         const std::shared_ptr<glim::GlimTexture>& card);
    // The plus card.
    static std::shared_ptr<CollectionIcon> forNewCollection(const std::shared_ptr<glim::GlimTexture>& card);

    // None for the new-collection card.
    std::shared_ptr<Collection> IconCollection;
    std::shared_ptr<glim::GlimButton> CollectionButton, ToggleOn, ToggleOff;
    // Shown in the switch's place when the collection cannot be switched off.
    std::shared_ptr<glim::GlimObject> LastOnHint;

    // On: the on switch and the card at full brightness; off: the off switch and the card
    // dimmed. Without a switch (the last collection switched on) neither switch shows, and
    // LastOnHint says why.
    void showSwitch(bool on, bool offerSwitch);
    bool isOn() const { return On; }

private:
    bool On = true;
};

} // namespace kiwabi
