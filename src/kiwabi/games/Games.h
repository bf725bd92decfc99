// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The games registry: the one place that knows every game. The shell and the menu start a
// game through Game::launch by its button's position; the games never include each other.
namespace kiwabi::games {

// Registers every game's constructor in Game::Makers, at its button's position.
void installAll();

} // namespace kiwabi::games
