// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's own folder chooser through the XDG desktop portal: org.freedesktop.portal.
// FileChooser on the session bus (version 3 or later chooses folders), spoken to with GDBus on
// a worker thread of its own, answers handed to the event thread. Where no portal answers
// (no session bus, no portal service, an older one) there is no chooser.
//
//   FolderPortal::probe([](bool available) { ... });               // asked once a run
//   FolderPortal::chooseFolder("Choose a folder", [](Result<fs::path> folder) { ... });
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Result.h"

namespace platform {
class Loop;
}

namespace platform::camera {

class FolderPortal {
public:
    // How long the portal may take to answer whether it is there: it may be started for the
    // question, which on a busy machine takes seconds. Nobody waits for the answer.
    static constexpr int PROBE_TIMEOUT_MS = 30000;

    // Whether a portal's folder chooser answers; done runs on the loop's thread. The answer
    // is kept for the run (forget() asks again).
    static void probe(std::function<void(bool available)> done, Loop* loop = nullptr);
    // Opens the chooser; done gets the folder, or a failure ("cancelled" when the parent
    // closed it, or what went wrong). One chooser at a time: a second call fails at once.
    static void chooseFolder(std::string title, std::function<void(Result<std::filesystem::path>)> done,
                             Loop* loop = nullptr);
    // Closes a chooser that is open (its done then reports "cancelled").
    static void closeChooser();
    static void forget();
};

} // namespace platform::camera
