// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the resource manager announces: a library loaded, or a resource unloaded.
#include <string>

#include "platform/Event.h"

namespace zuvo {

class ResEvent : public platform::Event {
public:
    static constexpr const char* LIBRARY_LOADED = "ResEventLibLoaded";
    static constexpr const char* UNLOAD_RES = "ResEventUnload";

    ResEvent(std::string type, std::string resName) : platform::Event(std::move(type)), ResName(std::move(resName)) {}
    std::shared_ptr<platform::Event> clone() const override { return std::make_shared<ResEvent>(type(), ResName); }

    std::string ResName; // the library or resource concerned
};

} // namespace zuvo
