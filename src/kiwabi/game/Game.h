// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame every mini-game plays in: a page that turns in from the left, a panel to play
// on, a back button at the top-left corner (and the device's back key), the celebration
// at the end (fanfare, ribbon, swaying confetti, one item's picture leaping in and
// dancing, a continue button) and the way back to a fresh main menu, which moves the
// collection rotation on by one.
//
// A game is not a display object: it owns two layers in CenterStage, the lower one for
// the panel and the celebration, the upper one (GameContainer) for the game's own pieces.
//
//   Game::launch(std::make_shared<MemoryGame>(collection), "memory");   // stored in CurrentGame, turning in
//
// Which games there are, their buttons and their makers: the games table (kiwabi/games/Games.h).
//
// Hooks, in the order they run: prePageTurnInit (build the scene, while the page turns
// in), init (start play, once the page is in), prePageTurnCleanup (the page starts to
// turn out), cleanup (the page is out, the layers are about to go).
//
// What a game does later goes through the frame, so that it dies with the game: timed calls
// (callAfter), tween endings (ease) and completions of work that may come late (whilePlaying,
// for a picture decoded off the main thread) never run once the page has started to turn
// out, and none of them keeps the game alive. A game's own code never asks whether it is
// leaving.
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Fn.h"
#include "zuvo/TimeEvent.h"
#include "zuvo/easing/EaseAny.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimObjectContainer;
} // namespace glim
namespace kiwabi {

class Collection;
class GameItem;

class Game : public std::enable_shared_from_this<Game> {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    // Stores the game, just made with its loaded collection, in CurrentGame with its name and
    // starts it.
    static std::shared_ptr<Game> launch(std::shared_ptr<Game> game, const std::string& name);

    explicit Game(CollectionPtr collection);
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Takes the back key and turns the page in; prePageTurnInit runs at once. Separate from
    // the constructor so that the hooks reach the derived game.
    void start();

    virtual void prePageTurnInit() {}
    virtual void init() {}
    virtual void prePageTurnCleanup() {}
    virtual void cleanup() {}

    // The child has completed the game: the celebration starts.
    void finishedGame();
    // No picture of the collection can be played: logged, and once the page is in the game
    // goes quietly back to the menu (no empty panel left standing, no fanfare for nothing).
    void nothingToPlay();
    // The back button's and the back key's handler.
    void backButtonClicked();
    // Turns the page out (to the right when forward, after a finished game; to the left
    // otherwise) and opens a new main menu. Only the first call counts.
    void backToMain(bool forward = false);

    CollectionPtr GameCollection;
    std::shared_ptr<glim::GlimObjectContainer> GameContainer;

    bool isCelebrating() const { return Celebrating; }
    // Whether the page has turned in.
    bool isTurnedIn() const { return TurnedIn; }
    const std::shared_ptr<glim::GlimImage>& dancer() const { return Dancer; }
    // Timed calls of the game not run yet; none once the page has started to turn out.
    std::size_t pendingCalls() const { return Pending.size(); }

    // The round of items: every item of the collection once, in collection order from a
    // random first one. The place in the collection of the item now played, and how many
    // items are left, that one included (0 before the round starts and after it ends).
    int roundIndex() const { return RoundIndex; }
    unsigned roundLeft() const { return RoundLeft; }

protected:
    // Calls the game's method (keyed on the game and the method: scheduling it again replaces
    // the earlier call) or a function (its own key) after that much clock time, unless the
    // page has started to turn out by then.
    template <class G>
    void callAfter(double seconds, void (G::*method)()) {
        auto* game = static_cast<G*>(this);
        schedule(seconds, platform::methodFnKey(game, method), [game, method] { (game->*method)(); });
    }
    void callAfter(double seconds, std::function<void()> call) {
        schedule(seconds, platform::uniqueFnKey(), std::move(call));
    }

    // A tween whose completion runs only while the game plays; the tween itself stops when
    // its target leaves the stage, as every tween does.
    std::shared_ptr<zuvo::EaseAny> ease(std::shared_ptr<zuvo::EaseTarget> target, zuvo::Easer easer, double duration,
                                        std::function<void()> onFinish = nullptr, double delay = 0);

    // A completion that runs only while the game plays: once the page has started to turn
    // out, or the game is gone, calling it does nothing.
    template <class F>
    auto whilePlaying(F f) {
        return [weak = weak_from_this(), f = std::move(f)](auto&&... args) {
            auto game = weak.lock();
            if (game && !game->Leaving) f(std::forward<decltype(args)>(args)...);
        };
    }

    // Starts the round of items (the first one drawn at random) and gives its first item;
    // none for an empty collection.
    std::shared_ptr<GameItem> startRound();
    // The item after the one played, or none when every item has come.
    std::shared_ptr<GameItem> nextInRound();

    std::shared_ptr<glim::GlimObjectContainer> GameBackgroundContainer;

private:
    void schedule(double seconds, platform::FnKey key, std::function<void()> call);
    void cancelPending();
    void startCelebration();
    void celebrationFrame(zuvo::TimeEvent& e);
    void stopCelebrationFrames();
    void leapIn(double dt);
    void dance(double dt);
    void pageTurnedOut();

    std::shared_ptr<glim::GlimButton> BackButton;
    std::shared_ptr<glim::GlimButton> ContinueButton;
    std::shared_ptr<glim::GlimImage> Dancer;
    std::shared_ptr<zuvo::EaseAny> PageTurnIn;
    double DancerVel = 0;
    void (Game::*Phase)(double) = nullptr;
    double CurrTime = 0;
    double Angle = 30;
    bool Celebrating = false;
    bool FrameListening = false;
    bool Leaving = false;
    bool TurnedIn = false;
    bool NothingToPlay = false;
    std::vector<platform::Fn<void()>> Pending; // timed calls not run yet
    int RoundIndex = 0;
    unsigned RoundLeft = 0;
};

} // namespace kiwabi
