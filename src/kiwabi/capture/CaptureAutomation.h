// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted mode's way into photo capture until the collection editor offers it: the
// "capture" command adds an item to a parent's collection from a photo, the "drop" command
// drops a file onto the window (tests/e2e/README.md).
namespace kiwabi {

class CaptureAutomation {
public:
    // Installs the two answers into Automation::hooks().
    static void install();

    CaptureAutomation() = delete;
};

} // namespace kiwabi
