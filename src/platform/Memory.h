// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Handing the heap's free pages back to the system. Loading leaves holes in the heap (pages
// rasterised before upload, decoded sounds' temporaries, the shader compiler's working
// memory) that glibc keeps for reuse; nothing of the kind is needed again while a game
// is played.
namespace platform::Memory {

// Returns the free pages inside the heap, not only those at its top. About a millisecond:
// call it once a screen has loaded, not every frame.
void releaseFreePages();

} // namespace platform::Memory
