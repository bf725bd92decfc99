// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/memory/MemoryGame.h"

#include "glim/display/GlimObjectContainer.h"
#include "glim/events/TouchEvent.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/games/memory/MemoryDeal.h"
#include "kiwabi/games/memory/MemoryTile.h"
#include "platform/vector/Shape.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

namespace {
// A white rounded square of the given side, drawn at twice its size so it stays crisp.
std::shared_ptr<glim::GlimTexture> makeInset(double side) {
    auto shape = platform::vector::Shape::create();
    shape->graphics().beginFill(0xFFFFFF);
    // With the side of 116 that init passes, the shape is 232 units square and the corner argument
    // is 4 * 14 = 56. The tile sets the image back to 116 when it shows it.
    shape->graphics().drawRoundRect(0, 0, 2 * side, 2 * side, 4 * MemoryTile::INSET_RADIUS);
    shape->graphics().endFill();
    return glim::GlimTexture::fromDisplayObject(shape, glim::Rectangle{0, 0, 2 * side, 2 * side});
}
} // namespace

MemoryGame::MemoryGame(CollectionPtr collection) : Game(std::move(collection)) {}

// Works only once a shared_ptr owns the game, so it must not be called from the constructor.
std::shared_ptr<MemoryGame> MemoryGame::self() {
    return std::static_pointer_cast<MemoryGame>(shared_from_this());
}

void MemoryGame::init() {
    std::vector<std::shared_ptr<GameItem>> selection;
    // Without a collection the selection stays empty and the game ends up in nothingToPlay below.
    if (GameCollection) selection = GameCollection->getRandomSelection(MemoryDeal::PAIRS);
    // An item whose picture could not be had would make a blank pair.
    std::erase_if(selection, [](const std::shared_ptr<GameItem>& item) { return !item || !item->Image; });
    if (selection.empty()) {
        nothingToPlay();
        return;
    }
    // Counted before the selection is moved into the deck, and capped as the deck caps it, so the
    // count matches the cards dealt: 7 usable items give 14 cards and 7 pairs.
    int pairs = int(std::min(selection.size(), MemoryDeal::PAIRS));

    GameContainer->interactive = false;
    auto deck = MemoryDeal::deck(std::move(selection));
    if (!deck.empty()) MatchedInset = makeInset(CARD_SIZE - 2 * MemoryTile::INSET_MARGIN);

    for (std::size_t i = 0; i < deck.size(); ++i) {
        auto tile = std::make_shared<MemoryTile>(deck[i], CARD_SIZE);
        tile->MatchedInset = MatchedInset;
        // The deal index tells the two cards of one item apart.
        tile->ID = "Card:" + (deck[i] ? deck[i]->ID : std::string()) + ":" + std::to_string(i);
        // For example, card 6 lies in column 2 of row 1: x = 50 + 2 * 176 = 402, y = 120 + 176 =
        // 296.
        auto place = MemoryDeal::place(int(i));
        tile->setX(place.X);
        tile->setY(place.Y);
        GameContainer->addChild(tile);
        listenTo(tile);
        Tiles.push_back(tile);

        auto from = MemoryDeal::drawFlight();
        zuvo::EaseAny::start(tile, zuvo::Easers::accelDeccel, from.Duration)
            ->add("x", from.X, place.X)
            .add("y", from.Y, place.Y)
            .add("rotation", from.Rotation, 0)
            .add("scaleX", from.ScaleX, 1)
            .add("scaleY", from.ScaleY, 1);
    }

    TilesActive = pairs;
    // The longest flight takes 0.55 seconds, so with a lock of 0.6 every card has landed before
    // touches count.
    callAfter(DEAL_LOCK, &MemoryGame::unlock);
}

void MemoryGame::cleanup() {
    // The cards share this one texture, so each lets go of it before its page is disposed. It is
    // null when nothing was dealt.
    for (auto& tile : Tiles) tile->MatchedInset = nullptr;
    if (MatchedInset) MatchedInset->Page->dispose();
    MatchedInset = nullptr;
}

void MemoryGame::prePageTurnCleanup() {
    GameContainer->interactive = false;
}

void MemoryGame::unlock() {
    GameContainer->interactive = true;
}

// Adding and removing each build a new Listener; the key of card address and "memoryDown" is what
// makes the second one match the first.
platform::Listener MemoryGame::downListener(const std::shared_ptr<MemoryTile>& tile) {
    // One listener per card, keyed on the card; it holds the game weakly.
    std::weak_ptr<MemoryGame> weakGame = self();
    std::weak_ptr<MemoryTile> weakTile = tile;
    return platform::Listener(
        platform::fnKey(tile.get(), "memoryDown"),
        [weakGame, weakTile](platform::Event&) {
            auto game = weakGame.lock();
            auto tile = weakTile.lock();
            if (game && tile) game->tileDown(tile);
        },
        std::weak_ptr<const void>(self()));
}

void MemoryGame::listenTo(const std::shared_ptr<MemoryTile>& tile) {
    tile->weakListen(glim::TouchEvent::DOWN, downListener(tile));
}

void MemoryGame::stopListening(const std::shared_ptr<MemoryTile>& tile) {
    tile->removeEventListener(glim::TouchEvent::DOWN, downListener(tile));
}

void MemoryGame::tileDown(const std::shared_ptr<MemoryTile>& tile) {
    // A second tap on the waiting card is ignored; otherwise it would be judged against itself and
    // count as a pair.
    if (tile == CurrentlyFlipped) return;
    // A card still turning back after a wrong pair turns up again from where it is and
    // becomes the waiting card, like any other.
    tile->flip();
    if (!CurrentlyFlipped) {
        CurrentlyFlipped = tile;
        return;
    }
    SecondFlipped = tile;
    // Blocks a third card, which would overwrite SecondFlipped before the judgement. The delay of
    // 0.5 seconds outlasts the 0.2 second turn, so the child sees the second picture before the
    // verdict.
    GameContainer->interactive = false;
    callAfter(JUDGE_DELAY, &MemoryGame::judge);
}

void MemoryGame::judge() {
    // Moving both pointers out leaves the fields null, so isJudging turns false and the next card
    // touched starts a new pair.
    auto first = std::move(CurrentlyFlipped);
    auto second = std::move(SecondFlipped);
    GameContainer->interactive = true;
    if (!first || !second) return;

    // Comparing pointers is enough, because the deck puts the same shared item on both cards of a
    // pair.
    if (first->Item == second->Item) {
        if (first->Item && first->Item->Recording) Sounds::play(first->Item->Recording);
        for (auto& tile : {first, second}) {
            tile->matched();
            // Found cards stay in the container, so their listeners are taken off here.
            stopListening(tile);
        }
        // Goes down once per pair, not per card: with 10 pairs the tenth match reaches 0 and
        // schedules the end.
        if (--TilesActive == 0) callAfter(END_DELAY, &MemoryGame::endGame);
    } else {
        Sounds::play(Sounds::Wrong);
        first->flip();
        second->flip();
    }
}

void MemoryGame::endGame() {
    GameContainer->interactive = false;
    // A copy: each card leaves its parent when its flight ends.
    auto cards = GameContainer->Children;
    for (auto& card : cards) {
        auto to = MemoryDeal::drawFlight();
        // Each card starts from its resting place, upright and at full size, and the REMOVE flag
        // takes it out of the container when its flight is over. The pulse of the last pair lasts
        // 0.5 seconds, so it is finished well before this runs, 2 seconds after the match.
        zuvo::EaseAny::start(card, zuvo::Easers::accel, to.Duration, zuvo::EaseAny::REMOVE)
            ->add("x", card->x(), to.X)
            .add("y", card->y(), to.Y)
            .add("rotation", 0, to.Rotation)
            .add("scaleX", 1, to.ScaleX)
            .add("scaleY", 1, to.ScaleY);
    }
    // The celebration starts at once; it does not wait for the cards to be gone.
    finishedGame();
}

} // namespace kiwabi
