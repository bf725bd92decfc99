// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the display server goes away under a running window (the X server stopped, the
// session's connection cut), nothing can be drawn any more and the libraries below us are
// past saving: the process ends at once with a message and exit status 1, without running
// the exit handlers that would tear down a window whose connection is gone. Files are only
// ever replaced whole, so ending here loses nothing already saved. A request the display
// refuses (its window destroyed by another program) ends the process the same way.
namespace platform {

struct DisplayLoss {
    // Takes over the X connection's error handling; harmless on other video drivers.
    static void endCleanlyWhenLost();
};

} // namespace platform
