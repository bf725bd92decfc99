// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "invoke": how the app was started — its command-line arguments (without the program
// name) and the current directory at start.
#include <string>
#include <vector>

#include "platform/Event.h"

namespace platform {

class InvokeEvent : public Event {
public:
    static constexpr const char* INVOKE = "invoke";
    InvokeEvent(std::vector<std::string> arguments, std::string currentDirectory)
        : Event(INVOKE), arguments(std::move(arguments)), currentDirectory(std::move(currentDirectory)) {}
    std::shared_ptr<Event> clone() const override {
        return std::make_shared<InvokeEvent>(arguments, currentDirectory);
    }
    std::string toString() const override { return "[InvokeEvent type=\"invoke\"]"; }
    std::vector<std::string> arguments;
    std::string currentDirectory;
};

} // namespace platform
