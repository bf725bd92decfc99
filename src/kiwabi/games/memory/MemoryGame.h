// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory game: the pictures of one collection dealt face down, two cards per picture,
// in up to five rows of four. The child turns two cards in turn; a pair of the same item
// stays up, pulses, sparkles and says the item's name; two different items play "wrong"
// and turn back. Two seconds after the last pair the cards fly off and the celebration of
// the game frame begins.
//
// The container of the cards (GameContainer) stops taking touches while the cards fly in
// (0.6 seconds) and while a pair is being judged (0.5 seconds).
#include <memory>
#include <vector>

#include "kiwabi/game/Game.h"
#include "platform/EventDispatcher.h"

namespace glim {
class GlimTexture;
}

namespace kiwabi {

class MemoryTile;

class MemoryGame : public Game {
public:
    static constexpr double CARD_SIZE = 140;
    static constexpr double DEAL_LOCK = 0.6;
    static constexpr double JUDGE_DELAY = 0.5;
    static constexpr double END_DELAY = 2;


    explicit MemoryGame(CollectionPtr collection);

    // Deals the cards once the page has turned in.
    void init() override;
    // A game that has been left takes no touch (its pending judgement never comes).
    void prePageTurnCleanup() override;
    // Releases the found cards' inset.
    void cleanup() override;

    // The card turned face up that waits for its partner.
    std::shared_ptr<MemoryTile> CurrentlyFlipped;
    // Pairs not found yet.
    int TilesActive = 0;

    // The dealt cards in deal order (the grid row by row), for those who look at the game.
    const std::vector<std::shared_ptr<MemoryTile>>& tiles() const { return Tiles; }
    bool isJudging() const { return bool(SecondFlipped); }

private:
    void listenTo(const std::shared_ptr<MemoryTile>& tile);
    void stopListening(const std::shared_ptr<MemoryTile>& tile);
    platform::Listener downListener(const std::shared_ptr<MemoryTile>& tile);
    void tileDown(const std::shared_ptr<MemoryTile>& tile);
    void unlock();
    void judge();
    void endGame();
    std::shared_ptr<MemoryGame> self();

    std::vector<std::shared_ptr<MemoryTile>> Tiles;
    std::shared_ptr<MemoryTile> SecondFlipped;
    std::shared_ptr<glim::GlimTexture> MatchedInset;
};

} // namespace kiwabi
