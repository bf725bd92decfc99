// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/game/Game.h"

#include "glim/controls/GlimButton.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/particles/GlimEmitter.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/app/App.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

namespace {
constexpr double PAGE_TURN_TIME = 0.5;
constexpr double DANCE_FLOOR = 750;   // where the dancer lands and hops
// From its start at y 1024 the dancer rises for 3000 / 5000 = 0.6 s, about 3000 * 3000 / (2 *
// 5000) = 900 units, to near y 124, then falls to the floor at 750 some 0.5 s later.
constexpr double LEAP_SPEED = 3000;   // units per second, upwards
constexpr double LEAP_GRAVITY = 5000; // units per second squared
constexpr double HOP_HEIGHT = 100;
} // namespace

// The game must already be owned by a shared_ptr, since start() takes weak references to it.
// CurrentGame is set first because start() can end the game at once (no stage and nothing to
// play), and pageTurnedOut must then find it there to clear it.
std::shared_ptr<Game> Game::launch(std::shared_ptr<Game> game, const std::string& name) {
    if (!game) return nullptr;
    App::CurrentGame = game;
    App::CurrentGameName = name;
    game->start();
    return game;
}

// Builds both layers even without a stage, so later addChild calls have a target. No handlers are
// set here: weak_from_this gives nothing until a shared_ptr owns the game, so start() sets them.
Game::Game(CollectionPtr collection) : GameCollection(std::move(collection)) {
    auto& center = App::CenterStage;
    GameBackgroundContainer = std::make_shared<glim::GlimObjectContainer>();
    GameBackgroundContainer->ID = "GameBackground";
    GameContainer = std::make_shared<glim::GlimObjectContainer>();
    GameContainer->ID = "GameContainer";
    if (center) {
        center->addChild(GameBackgroundContainer);
        center->addChild(GameContainer);
    }

    auto panel = std::make_shared<glim::GlimImage>(Images::Panel, false);
    panel->ID = "Panel";
    panel->setX(20);
    panel->setY(90);
    GameBackgroundContainer->addChild(panel);

    BackButton = std::make_shared<glim::GlimButton>(nullptr, Images::BackButton, nullptr, false);
    BackButton->ID = "BackButton";
    BackButton->Represents = "back to the main menu";
    BackButton->setX(0);
    BackButton->setY(-App::CenterScreenOffset + 2);
    if (center) center->addChild(BackButton);
}

Game::~Game() = default;

void Game::start() {
    // The button, the back key and the turn hold only weak references, so none of them keeps the
    // game alive.
    std::weak_ptr<Game> weak = weak_from_this();
    auto back = [weak] {
        if (auto self = weak.lock()) self->backButtonClicked();
    };
    BackButton->ClickHandler = [back](const std::optional<zuvo::Value>&) { back(); };
    App::BackButtonHandler = back;

    if (App::CenterStage) {
        PageTurnIn = zuvo::EaseAny::start(App::CenterStage, zuvo::Easers::accelDeccel, PAGE_TURN_TIME,
                                          [weak](const std::shared_ptr<zuvo::EaseTarget>&) {
                                              auto self = weak.lock();
                                              if (!self) return;
                                              self->PageTurnIn.reset();
                                              // Set before init, so that a nothingToPlay called
                                              // from init leaves at once instead of waiting for a
                                              // turn that is already over.
                                              self->TurnedIn = true;
                                              self->init();
                                              // Catches a nothingToPlay reported during
                                              // prePageTurnInit, which had to wait for the page.
                                              // init has run even then, so it must cope with
                                              // having nothing to play. If init itself already
                                              // started leaving, this call does nothing.
                                              if (self->NothingToPlay) self->backToMain(false);
                                          });
        PageTurnIn->add("x", -768, 0);
    }
    // Runs after the turn has been started, so nothingToPlay called in this hook sees PageTurnIn
    // and waits for it.
    prePageTurnInit();
}

void Game::finishedGame() {
    if (Celebrating || Leaving) return;
    Celebrating = true;
    Sounds::play(Sounds::Fanfare);

    // The back key keeps its handler: during the celebration it leaves like the back button.
    if (BackButton) BackButton->removeFromParent();
    // From here on BackButton is null, which backButtonClicked and pageTurnedOut check for.
    BackButton.reset();

    auto ribbon = std::make_shared<glim::GlimImage>(Images::Ribbon, false);
    ribbon->ID = "Ribbon";
    ribbon->setX(-10);
    ribbon->setY(120);
    GameBackgroundContainer->addChild(ribbon);
    // The bare this is good here because ease wraps the completion in whilePlaying, which holds
    // the game during the call. Leaving while the ribbon fades in means no confetti, dancer or
    // continue button appears.
    ease(ribbon, zuvo::Easers::linear, 0.6, [this] {
        startCelebration();

        ContinueButton = std::make_shared<glim::GlimButton>(nullptr, Images::ContinueButton);
        ContinueButton->ID = "ContinueButton";
        ContinueButton->Represents = "continue to the main menu";
        ContinueButton->setX(256);
        ContinueButton->setY(740);
        std::weak_ptr<Game> weak = weak_from_this();
        ContinueButton->ClickHandler = [weak](const std::optional<zuvo::Value>&) {
            auto game = weak.lock();
            if (!game) return;
            game->stopCelebrationFrames();
            game->backToMain(true);
            Sounds::play(Sounds::Click);
        };
        GameBackgroundContainer->addChild(ContinueButton);

        // Listens only after startCelebration has set the dancer and Phase. stopCelebrationFrames
        // must name the same object and method to end it.
        zuvo::Time::frameListen(platform::fn(shared_from_this(), &Game::celebrationFrame));
        FrameListening = true;
    })->add("alpha", 0, 1);
}

void Game::schedule(double seconds, platform::FnKey key, std::function<void()> call) {
    std::weak_ptr<Game> weak = weak_from_this();
    platform::Fn<void()> fn(key, [weak, key, call = std::move(call)] {
        auto self = weak.lock();
        if (!self || self->Leaving) return;
        // Taken off the list before the call runs, so that the call may schedule the same key
        // again without its new entry being erased.
        std::erase_if(self->Pending, [&](const platform::Fn<void()>& f) { return f.key() == key; });
        call();
    });
    // The clock replaces a pending call of the same key; so does the list.
    std::erase_if(Pending, [&](const platform::Fn<void()>& f) { return f.key() == key; });
    Pending.push_back(fn);
    zuvo::Time::callAfter(fn, seconds);
}

void Game::cancelPending() {
    // The list is moved out first, so the loop does not depend on Pending while the calls are
    // being cancelled.
    auto pending = std::move(Pending);
    Pending.clear();
    for (auto& fn : pending) zuvo::Time::cancelCall(fn);
}

std::shared_ptr<zuvo::EaseAny> Game::ease(std::shared_ptr<zuvo::EaseTarget> target, zuvo::Easer easer,
                                          double duration, std::function<void()> onFinish, double delay) {
    zuvo::EaseAny::Finish finish;
    // With no onFinish the tween gets an empty completion. Leaving the game suppresses only the
    // completion; it does not stop the tween here.
    if (onFinish)
        finish = whilePlaying([onFinish = std::move(onFinish)](const std::shared_ptr<zuvo::EaseTarget>&) { onFinish(); });
    return zuvo::EaseAny::start(std::move(target), std::move(easer), duration, std::move(finish), delay);
}

std::shared_ptr<GameItem> Game::startRound() {
    RoundIndex = 0;
    RoundLeft = 0;
    if (!GameCollection || GameCollection->Items.empty()) return nullptr;
    const auto& items = GameCollection->Items;
    // The clamp keeps the index inside the list whatever the draw gives. With 3 items and a first
    // index of 2 the round plays 2, 0, 1 and then ends.
    RoundIndex = std::clamp(zuvo::ZuvoUtil::rand(double(items.size())), 0, int(items.size()) - 1);
    RoundLeft = unsigned(items.size());
    return items[std::size_t(RoundIndex)];
}

std::shared_ptr<GameItem> Game::nextInRound() {
    // The count includes the item just played, so it drops before the check: 3 items give two more
    // items, then none. The guard keeps the unsigned count from wrapping when this is called again
    // after the end.
    if (RoundLeft > 0) --RoundLeft;
    if (RoundLeft == 0 || !GameCollection || GameCollection->Items.empty()) {
        RoundLeft = 0;
        return nullptr;
    }
    const auto& items = GameCollection->Items;
    RoundIndex = int((std::size_t(RoundIndex) + 1) % items.size());
    return items[std::size_t(RoundIndex)];
}

void Game::nothingToPlay() {
    if (NothingToPlay || Celebrating || Leaving) return;
    NothingToPlay = true;
    zuvo::Console::warning("Nothing to play in collection: " + (GameCollection ? GameCollection->ID : std::string()));
    // While the page is still turning in, only the flag is set and the turn's completion leaves.
    // With no turn at all (no stage) nothing would come later, so it leaves now.
    if (TurnedIn || !PageTurnIn) backToMain(false);
}

void Game::startCelebration() {
    struct Sway {
        const std::shared_ptr<glim::GlimParticles>& Effect;
        const char* ID;
        double Period, To;
    };
    // Each confetti sways between x 384 and its own end: 40 to the right for red, 30 to the left
    // for green, 50 to the right for blue. The unequal periods keep them out of step.
    const Sway sways[] = {{Particles::ConfettiFallRed, "ConfettiRed", 2, 424},
                          {Particles::ConfettiFallGreen, "ConfettiGreen", 1.7, 354},
                          {Particles::ConfettiFallBlue, "ConfettiBlue", 1.4, 434}};
    for (auto& s : sways) {
        if (!s.Effect) continue;
        auto emitter = std::make_shared<glim::GlimEmitter>(s.Effect);
        emitter->ID = s.ID;
        emitter->setX(384);
        emitter->setY(-App::CenterScreenOffset);
        GameBackgroundContainer->addChild(emitter);
        // The sine curve goes out and back once per run, so each run is one sway.
        zuvo::EaseAny::start(emitter, zuvo::Easers::sine, s.Period)->add("x", 384, s.To).setLoops(0);
    }

    std::shared_ptr<glim::GlimTexture> picture;
    if (GameCollection && !GameCollection->Items.empty()) {
        auto& items = GameCollection->Items;
        // The remainder keeps the index valid should the draw equal the item count.
        auto& item = items[std::size_t(zuvo::ZuvoUtil::rand(double(items.size()))) % items.size()];
        picture = item->Image;
        Dancer = std::make_shared<glim::GlimImage>(picture, true);
        Dancer->ID = "Dancer";
        Dancer->Represents = "dancer " + item->ID;
    } else {
        Dancer = std::make_shared<glim::GlimImage>(nullptr, true);
        Dancer->ID = "Dancer";
    }
    Dancer->setOffsetX(128);
    Dancer->setOffsetY(250);
    Dancer->setX(384);
    Dancer->setY(1024);
    // The same tilt, -15 degrees, that dance gives at the start of its first hop, so landing
    // causes no jump in rotation.
    Dancer->setRotation(-0.5 * Angle);
    GameBackgroundContainer->addChild(Dancer);
    DancerVel = LEAP_SPEED;
    Phase = &Game::leapIn;
}

// Phase holds the current step of the dancer: none before the celebration, then leapIn, which
// hands over to dance on landing.
void Game::celebrationFrame(zuvo::TimeEvent& e) {
    if (Phase) (this->*Phase)(e.UpdateDelta);
}

void Game::stopCelebrationFrames() {
    // Makes repeated calls harmless: the continue button stops the frames and backToMain then asks
    // again.
    if (!FrameListening) return;
    FrameListening = false;
    zuvo::Time::stopFrameListen(platform::fn(shared_from_this(), &Game::celebrationFrame));
}

void Game::leapIn(double dt) {
    if (!Dancer) return;
    Dancer->setY(Dancer->y() - DancerVel * dt);
    DancerVel -= LEAP_GRAVITY * dt;
    // The dancer starts at 1024, already below the floor line, so the position alone would end the
    // leap on the first frame; it must also be falling. The snap to the floor removes the
    // overshoot of the last frame.
    if (DancerVel < 0 && Dancer->y() >= DANCE_FLOOR) {
        Dancer->setY(DANCE_FLOOR);
        Phase = &Game::dance;
    }
}

// One hop a second. Over a hop the tilt runs from -15 to 15 degrees; flipping Angle at the wrap
// makes the next run from 15 back to -15, so the rotation stays continuous.
void Game::dance(double dt) {
    if (!Dancer) return;
    CurrTime += dt;
    if (CurrTime > 1) {
        CurrTime = 0;
        Angle = -Angle;
    }
    double p = CurrTime / 1;
    Dancer->setY(DANCE_FLOOR - zuvo::Easers::sine(p) * HOP_HEIGHT);
    Dancer->setRotation((p - 0.5) * Angle);
}

void Game::backButtonClicked() {
    if (Leaving) return;
    if (BackButton) BackButton->visible = false;
    Sounds::play(Sounds::Click);
    backToMain(false);
}

void Game::backToMain(bool forward) {
    // A second press (the continue button twice, the back key during the turn) would turn
    // the page twice and move the rotation on twice.
    if (Leaving) return;
    // Set before anything else, so that completions and timed calls arriving from here on, even
    // from within the hook below, do nothing.
    Leaving = true;
    cancelPending();
    App::BackButtonHandler = nullptr;
    stopCelebrationFrames();
    // Leaving while the page is still turning in: the turn stops where it is, play never starts.
    if (PageTurnIn) {
        PageTurnIn->stop();
        PageTurnIn.reset();
    }
    prePageTurnCleanup();

    if (!App::CenterStage) {
        pageTurnedOut();
        return;
    }
    std::weak_ptr<Game> weak = weak_from_this();
    // Starts from where the page stands: stopped at -300 while turning in, it goes on from there
    // to -768 without a jump.
    double from = App::CenterStage->x();
    // Started directly and not through ease, whose completion is dropped once Leaving is set;
    // pageTurnedOut would never run. The reference is weak, so the game must stay owned, normally
    // by CurrentGame, until the turn ends.
    zuvo::EaseAny::start(App::CenterStage, zuvo::Easers::accelDeccel, PAGE_TURN_TIME,
                         [weak](const std::shared_ptr<zuvo::EaseTarget>&) {
                             if (auto self = weak.lock()) self->pageTurnedOut();
                         })
        ->add("x", from, forward ? 768 : -768);
}

void Game::pageTurnedOut() {
    // Clearing CurrentGame may drop the last other owner of this game.
    auto self = shared_from_this();
    // The hook runs while the collection and both layers are still there for it to use.
    cleanup();
    GameCollection.reset();
    if (BackButton) BackButton->removeFromParent();
    if (ContinueButton) ContinueButton->ClickHandler = nullptr;
    GameBackgroundContainer->removeFromParent();
    GameContainer->removeFromParent();
    // Another game may have taken the place meanwhile; only this game's own entry is cleared.
    if (App::CurrentGame.get() == this) {
        App::CurrentGame.reset();
        App::CurrentGameName.clear();
    }
    BackButton.reset();
    auto count = CollectionDB::Collections.size();
    // Wraps round: with 5 collections, index 4 goes to 0. An empty list gives 0 and avoids a
    // remainder by zero.
    App::CollectionIndex = count ? int((std::size_t(App::CollectionIndex) + 1) % count) : 0;
    if (App::CenterStage) {
        App::CenterStage->setScaleX(1);
        // The turn left the shared stage at 768 or -768, so it goes back to 0 before the menu is
        // shown.
        App::CenterStage->setX(0);
    }
    App::showMainMenu();
}

} // namespace kiwabi
