// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the scripted mode reads back from the running app: the GPU display tree, a
// screenshot, the screen state and the sounds started.
#include <string>

#include <nlohmann/json.hpp>

namespace kiwabi {

// Installs the app's answers into Automation::hooks().
void installAutomationHooks();

// The stage's display tree as nested objects: type, ID, what it represents, global bounds
// in stage coordinates ([x, y, width, height] or none), visible, alpha, interactive, drawn
// (it and every ancestor can be seen), children.
nlohmann::json describeStageTree();
// Writes the stage's next frame as a PNG; "" when written, else what went wrong.
std::string writeStageShot(const std::string& path);
// The current screen, CurrentGame and CollectionIndex.
nlohmann::json describeAppState();

} // namespace kiwabi
