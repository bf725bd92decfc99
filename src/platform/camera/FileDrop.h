// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files dropped onto the window (SDL's drop event), handed to whoever listens. SDL queues
// drops with the other window events; this filter takes them out of the queue, so the file
// name is released here, and posts the path to the event thread.
#include <functional>
#include <string>

namespace platform::camera {

class FileDrop {
public:
    // Called on the event thread with the dropped file's path; none drops it unheard.
    static inline std::function<void(const std::string& path)> OnDrop;
    // Called instead when no screen listens (OnDrop is none): the app's own use of a file.
    static inline std::function<void(const std::string& path)> OtherwiseDrop;

    // Starts taking drop events from SDL's queue (once; later calls do nothing).
    static void install();
    // A drop as the window would deliver it: through SDL's queue when SDL's events run,
    // else posted to the main loop directly.
    static void inject(const std::string& path);
};

} // namespace platform::camera
