// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/menu/MainMenu.h"

#include <climits>
#include <cmath>

#include "glim/controls/GlimButton.h"
#include "glim/display/GlimImage.h"
#include "glim/events/TouchEvent.h"
#include "glim/particles/GlimEmitter.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/menu/MenuDecorations.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/app/App.h"
#include "platform/vector/TextFormat.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "platform/PointerEvent.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace {
// Builds the menu of game buttons and starts the chosen game. Everything is placed with the shared
// clock paused, and a private clock releases it so that the entry tweens run together. A touch on
// a button scales the menu up round the finger while it fades; at the end the menu leaves the
// stage, and the button's collection loads and is handed to the game. While the menu is on stage,
// pointer and key input is noted, and after RestAfter quiet seconds the button stars stop until
// the next input.
constexpr std::uint32_t CARD_TINT = 0xFFCCAA;
constexpr double ZOOM_TIME = 0.5;
constexpr double ZOOM_SCALE = 3;

// Tween on y from below the screen up to where the object stands.
void bounceIn(const std::shared_ptr<glim::GlimObject>& object, double duration) {
    // The object has to stand at its final place already. On a screen 1024 units high, one placed
    // at 300 starts from 1324.
    double y = object->y();
    zuvo::EaseAny::start(object, zuvo::Easers::elastic, duration)->add("y", y + App::LogicalScreenHeight, y);
}

} // namespace

std::shared_ptr<glim::GlimImage> MainMenu::footerLine(const std::string& text) {
    platform::vector::TextFormat format("Helvetica Neue", 16, 0xFFFFFF, false, false,
                                        platform::vector::TextAlign::Left);
    auto line = glim::GlimImage::fromText(text, format);
    const double room = 768 - 2 * FOOTER_MARGIN;
    if (line->width() > room) {
        // Drawn again at the size that fits, rather than scaled, so the letters stay sharp.
        format.size = std::floor(16 * room / line->width() * 4) / 4;
        line = glim::GlimImage::fromText(text, format);
    }
    return line;
}

void MainMenu::install() {
    App::MainMenuFactory = []() -> std::shared_ptr<glim::GlimObjectContainer> { return create(); };
}

// build takes weak pointers to the menu, which exist only once a shared_ptr owns it, so this work
// cannot move into the constructor.
std::shared_ptr<MainMenu> MainMenu::create() {
    auto menu = std::make_shared<MainMenu>();
    menu->build();
    return menu;
}

MainMenu::MainMenu() {
    ID = "MainMenu";
}

MainMenu::~MainMenu() {
    listenForInput(false);
    // The pending call is found by its key; the empty function is there only to make up the
    // callback. The singleton is tested first, since it may be null by now.
    if (zuvo::Time::Singleton)
        zuvo::Time::Singleton->doCancelCall(zuvo::TimeCallback(platform::fnKey(this, "rest"), [] {}));
    removeButtonListeners();
    // A menu dropped before it ever left a stage still lets the shared clock go.
    if (StartClock && zuvo::Time::Singleton) zuvo::Time::Singleton->unpause();
}

// The first third of a second runs on a clock of its own, with the shared clock paused, so
// that everything the menu started waits and then bounces in together.
void MainMenu::resumeSharedClockAfter(double seconds) {
    // The shared clock stands still at this point and could not time its own release.
    StartClock = std::make_shared<zuvo::Time>(true);
    // Weak, so that the waiting call does not keep a dropped menu alive.
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    StartClock->doCallAfter(zuvo::TimeCallback([weak] {
                                if (auto self = std::dynamic_pointer_cast<MainMenu>(weak.lock()))
                                    self->endPausedStart();
                            }),
                            seconds);
}

// Reached from the timer or from leaving the stage, whichever is first. A set StartClock means
// that this menu's pause is still in force; moving it out below empties it, so a second call does
// not unpause again.
void MainMenu::endPausedStart() {
    if (!StartClock) return;
    zuvo::Time::shared().unpause();
    auto done = std::move(StartClock);
    done->cleanup();
    // Dropped on the shared clock's next frame, not inside its own update.
    zuvo::Time::callInNextFrame(zuvo::TimeCallback([done] {}));
}

void MainMenu::removedFromStage(glim::GlimStage*) {
    // A menu that leaves during its first moments must release the shared clock, or whatever
    // follows it would stand still.
    endPausedStart();
    listenForInput(false);
    zuvo::Time::cancelCall(zuvo::TimeCallback(platform::fnKey(this, "tutorial"), [] {}));
    zuvo::Time::cancelCall(zuvo::TimeCallback(platform::fnKey(this, "rest"), [] {}));
    // Tweens would only notice in their next running frame, holding what they move till then.
    for (auto& child : std::vector<Ptr>(Children)) child->clearEasers();
}

void MainMenu::addedToStage() {
    listenForInput(true);
    // Counts arrival as input, so the stars run for a full RestAfter before the first rest.
    LastInput = zuvo::Time::shared().getCurrTime();
    zuvo::Time::callAfter(zuvo::TimeCallback(platform::fnKey(this, "rest"), [this] { restCheck(); }), RestAfter);
}

void MainMenu::listenForInput(bool on) {
    // Repeated calls do nothing, so listeners are not added twice, and both leaving the stage and
    // the destructor may switch them off.
    if (on == ListeningForInput) return;
    ListeningForInput = on;
    auto& loop = platform::Loop::main();
    auto listener = platform::fn(this, &MainMenu::onInput);
    // Ahead of everything else: a key the app keeps for itself still counts as someone there.
    constexpr int FIRST = INT_MAX;
    for (const char* type : {platform::PointerEvent::POINTER_DOWN, platform::PointerEvent::POINTER_MOVE,
                             platform::PointerEvent::POINTER_UP, platform::KeyboardEvent::KEY_DOWN}) {
        if (on)
            loop.addEventListener(type, listener, false, FIRST);
        else
            loop.removeEventListener(type, listener);
    }
}

void MainMenu::onInput(platform::Event&) {
    // Only the time is noted, as moves come often; the pending restCheck works out the new wait
    // when it runs.
    LastInput = zuvo::Time::shared().getCurrTime();
    if (Resting) wake();
}

// Runs RestAfter seconds after the last input it knew of; input meanwhile moves it on.
void MainMenu::restCheck() {
    const double quiet = zuvo::Time::shared().getCurrTime() - LastInput;
    // The small allowance absorbs rounding in the clock's sums, which could otherwise leave a tiny
    // remainder and one more call. If RestAfter were 60 and the last input came at 45, the check
    // at 60 would find 15 quiet seconds and wait another 45.
    if (quiet >= RestAfter - 1e-9) {
        rest();
        return;
    }
    zuvo::Time::callAfter(zuvo::TimeCallback(platform::fnKey(this, "rest"), [this] { restCheck(); }),
                          RestAfter - quiet);
}

void MainMenu::rest() {
    if (Resting) return;
    // No check is scheduled while resting; wake starts the next one.
    Resting = true;
    // Stopped, the stars finish their lives and remove themselves from their buttons.
    for (auto& stars : ButtonStars)
        if (stars) stars->stop();
}

// Stars and buttons share the index k. A slot without stars, as when the particle settings are
// absent, is passed over.
void MainMenu::wake() {
    if (!Resting) return;
    Resting = false;
    for (std::size_t k = 0; k < ButtonStars.size(); ++k) {
        auto& stars = ButtonStars[k];
        auto& button = GameButtons[k];
        if (!stars || !button) continue;
        if (stars->parent() == button.get()) {
            // Still winding down: the cycle goes on where it is.
            stars->WindingDown = false;
        } else {
            if (stars->parent()) stars->removeFromParent();
            stars->start();
            button->addChildAt(stars, 0); // behind the card again
        }
    }
    // Cancelling before scheduling leaves a single check pending.
    zuvo::Time::cancelCall(zuvo::TimeCallback(platform::fnKey(this, "rest"), [] {}));
    zuvo::Time::callAfter(zuvo::TimeCallback(platform::fnKey(this, "rest"), [this] { restCheck(); }), RestAfter);
}

int MainMenu::collectionIndexFor(int k, int rotationIndex, int count) {
    if (count <= 0) return -1;
    // In C++ the remainder keeps the sign of the left side. With 5 collections, rotation 4 and k 2
    // give 6 % 5 = 1, while rotation -3 and k 1 give -2, which becomes 3.
    int i = (rotationIndex + k) % count;
    return i < 0 ? i + count : i;
}

// Looks once round the active collections from the button's own index, then through the system
// ones, for the first that has items. With 3 collections and a first index of 2 the order is 2, 0,
// 1. Two buttons can therefore get the same collection, and null means that none has items.
MainMenu::CollectionPtr MainMenu::collectionFor(int k) {
    const auto& active = CollectionDB::Collections;
    int count = int(active.size());
    int first = collectionIndexFor(k, App::CollectionIndex, count);
    for (int n = 0; n < count; ++n) {
        const auto& c = active[std::size_t((first + n) % count)];
        if (c && !c->Items.empty()) return c;
    }
    for (const auto& c : CollectionDB::SystemCollections)
        if (c && !c->Items.empty()) return c;
    return nullptr;
}

void MainMenu::build() {
    // (The platform manages memory without a collector: nothing to finish first.)
    auto title = std::make_shared<glim::GlimImage>(Images::Title);
    title->ID = "Title";
    title->interactive = false;
    title->setX((768 - title->width()) / 2);
    title->setY(10 - App::CenterScreenOffset / 2);
    addChild(title);
    zuvo::EaseAny::start(title, zuvo::Easers::elastic, 0.5)
        ->add("y", title->y() + App::LogicalScreenHeight, title->y());

    const auto& games = games::table();
    // Sized before the loop because addGameButton stores its results by index.
    GameButtons.assign(games.size(), nullptr);
    ButtonCollections.assign(games.size(), nullptr);
    ButtonStars.assign(games.size(), nullptr);
    for (int k = 0; k < int(games.size()); ++k) addGameButton(k);

    // Holds back the tweens started above. The pause is paired with endPausedStart, so each way
    // out of the menu has to pass there or through the destructor's own unpause.
    zuvo::Time::shared().pause();

    auto footer = footerLine(zuvo::L["Copyright"]);
    footer->ID = "Footer";
    footer->interactive = false;
    footer->setX((768 - footer->width()) / 2);
    footer->setY(App::LogicalScreenHeight - App::CenterScreenOffset - 50);
    addChild(footer);

    // An unset HasMicrophone counts as no microphone.
    bool microphone = HasMicrophone && HasMicrophone();
    if (microphone || SettingsWithoutMicrophone) {
        // The button grows by half as much as the screen factor: a factor of 1.5 gives a scale of
        // 1.25.
        double s = (App::ScreenSizeFactor - 1) * 0.5 + 1;
        SettingsButton = std::make_shared<glim::GlimButton>(nullptr, Images::SettingsButton);
        SettingsButton->ID = "SettingsButton";
        SettingsButton->Represents = "settings for parents";
        SettingsButton->setScaleX(s);
        SettingsButton->setScaleY(s);
        double w = SettingsButton->ButtonImage ? SettingsButton->ButtonImage->width() : 0;
        // Uses the scaled width to put the right edge at 768: an image 80 wide at scale 1.25 takes
        // 100 units, so x is 668.
        SettingsButton->setX(768 - w * s);
        SettingsButton->setY(-App::CenterScreenOffset);
        std::weak_ptr<glim::GlimObject> weak = weak_from_this();
        auto open = [weak] {
            if (auto self = std::dynamic_pointer_cast<MainMenu>(weak.lock())) self->settingsClicked();
        };
        // Under the child lock a tap does nothing: a parent holds the button instead.
        SettingsButton->ClickHandler = [open](const std::optional<zuvo::Value>&) {
            if (ChildLock::tapsPass()) open();
        };
        ChildLock::holdToPress(SettingsButton, open);
        addChild(SettingsButton);
    }

    resumeSharedClockAfter(PAUSED_START);

    // On the shared clock, which stands still until the pause is over.
    if (microphone) {
        zuvo::Time::callAfter(zuvo::TimeCallback(platform::fnKey(this, "tutorial"),
                                                 [] {
                                                     // ShowedTutorial is read when the call runs, so a
                                                     // tutorial shown during the delay is not started
                                                     // again.
                                                     if (!Settings::ShowedTutorial && StartTutorial) StartTutorial();
                                                 }),
                              TUTORIAL_DELAY);
    }
}

// The order of the children is the order of drawing: stars first, then the card over them, and
// later the decoration on top.
void MainMenu::addGameButton(int k) {
    const auto& game = games::table()[std::size_t(k)];
    auto button = std::make_shared<glim::GlimObjectContainer>();
    button->ID = game.ButtonID;
    button->Represents = std::string("start the ") + game.Name + " game";
    button->setX(game.ButtonX);
    button->setY(game.ButtonY);
    addChild(button);
    GameButtons[std::size_t(k)] = button;

    if (Particles::ButtonStars) {
        auto stars = std::make_shared<glim::GlimEmitter>(Particles::ButtonStars);
        stars->ID = "Stars";
        stars->setX(128);
        stars->setY(128);
        button->addChild(stars);
        ButtonStars[std::size_t(k)] = stars;
    }

    auto card = std::make_shared<glim::GlimImage>(Images::Card, true);
    card->ID = "Card";
    card->setTint(CARD_TINT);
    button->addChild(card);

    auto collection = collectionFor(k);
    // Kept so that the game starts with the collection pictured on the button, even if the
    // rotation has moved on since.
    ButtonCollections[std::size_t(k)] = collection;
    if (collection) {
        button->Represents += " with " + collection->ID;
        // Added only when there is a collection, so a button without one stays on the menu but
        // does not answer touches.
        platform::Listener down(platform::fnKey(this, game.Name), [this, k](platform::Event& e) {
            auto* touch = dynamic_cast<glim::TouchEvent*>(&e);
            startGame(k, touch ? touch->stageX : 0, touch ? touch->stageY : 0);
        });
        button->addEventListener(glim::TouchEvent::DOWN, down);
        // Stored with its button so that removeButtonListeners can take off exactly this listener.
        ButtonListeners.emplace_back(button, down);
    }

    // Comes after setY, since bounceIn takes the present y as the place to land.
    bounceIn(button, BounceInTime);

    if (game.Underlay) game.Underlay(*button);

    if (!collection || collection->Items.empty()) return;
    auto& items = collection->Items;
    // The remainder keeps the index in range even if the random number equals the size: with 5
    // items, 5 becomes 0.
    auto item = items[std::size_t(zuvo::ZuvoUtil::rand(double(items.size()))) % items.size()];
    std::weak_ptr<glim::GlimObject> weak = weak_from_this();
    // The picture may arrive after the menu has gone; the weak pointer then yields nothing and the
    // picture is dropped.
    item->getDisplayObject([weak, k](std::shared_ptr<platform::vector::Node> picture) {
        auto self = std::dynamic_pointer_cast<MainMenu>(weak.lock());
        if (self && picture) self->decorate(k, picture);
    });
}

void MainMenu::decorate(int k, const std::shared_ptr<platform::vector::Node>& picture) {
    auto& button = GameButtons[std::size_t(k)];
    const auto& game = games::table()[std::size_t(k)];
    if (!button || !game.Decorate) return;
    // A decoration that throws is logged and leaves its button plain but working, rather than
    // stopping the menu.
    try {
        auto d = game.Decorate(picture);
        if (!d.Art) return;
        auto image = glim::GlimImage::fromDisplayObject(d.Art, false, d.Bounds);
        image->ID = "Decoration";
        image->setX(d.X);
        image->setY(d.Y);
        button->addChild(image);
    } catch (const std::exception& e) {
        zuvo::Console::error(std::string("Couldn't decorate the ") + game.Name +
                             " button: " + e.what());
    }
}

void MainMenu::removeButtonListeners() {
    for (auto& [button, listener] : ButtonListeners) button->removeEventListener(glim::TouchEvent::DOWN, listener);
    ButtonListeners.clear();
}

void MainMenu::startGame(int k, double stageX, double stageY) {
    // Zooming is set below before the tween starts, so a second touch during the zoom cannot start
    // another game.
    if (Zooming || k < 0 || std::size_t(k) >= GameButtons.size()) return;
    auto collection = ButtonCollections[std::size_t(k)];
    if (!collection) return;
    Zooming = true;
    Sounds::play(Sounds::Click);

    interactive = false;
    removeButtonListeners();

    // Position and pivot both on the finger: the menu stays put and scales round it. The
    // point is taken in CenterStage's space, which sits lower than the stage's own on screens
    // taller than 3:4.
    double x = stageX, y = stageY;
    // Without a parent, x and y keep the stage's values.
    if (auto* p = parent()) p->globalToLocal(stageX, stageY, x, y);
    setX(x);
    setY(y);
    // With the finger at x 200 and the scale at 3, a point at 250 moves to 200 + 50 * 3 = 350,
    // while the point at 200 stays.
    setOffsetX(x);
    setOffsetY(y);

    auto self = std::static_pointer_cast<MainMenu>(shared_from_this());
    zuvo::EaseAny::start(self, zuvo::Easers::accel, ZOOM_TIME,
                         [k, collection](const std::shared_ptr<zuvo::EaseTarget>& target) {
                             // Leaving the stage runs removedFromStage, which ends the timers and
                             // input listening before the game is launched.
                             target->removeFromParent();
                             // App's reference is dropped only if it is still to this menu, so a
                             // newer menu there is kept.
                             if (App::MainMenuContainer.get() == dynamic_cast<glim::GlimObject*>(target.get()))
                                 App::MainMenuContainer.reset();
                             // The launch waits in load's callback, so the game gets the
                             // collection that load hands back.
                             collection->load(
                                 [k](const std::shared_ptr<Collection>& loaded, bool) { games::launch(k, loaded); });
                         })
        ->add("scaleX", 1, ZOOM_SCALE)
        .add("scaleY", 1, ZOOM_SCALE)
        .add("alpha", 1, 0);
}

void MainMenu::show() {
    // The buttons' collections are chosen in build, so a change to the collections calls for a new
    // menu rather than showing this one again.
    if (CollectionsUpdated) {
        CollectionsUpdated = false;
        // Removal and the reset may drop the last other references; this one keeps the menu alive
        // until the method returns.
        auto keep = shared_from_this();
        removeFromParent();
        if (App::MainMenuContainer.get() == this) App::MainMenuContainer.reset();
        App::showMainMenu();
        return;
    }
    visible = true;
}

void MainMenu::hide() {
    // The menu stays on stage, so its input listeners and rest timer carry on while it is hidden.
    visible = false;
}

void MainMenu::settingsClicked() {
    hide();
    Sounds::play(Sounds::Click);
    if (OpenSettings) OpenSettings();
}

} // namespace kiwabi
