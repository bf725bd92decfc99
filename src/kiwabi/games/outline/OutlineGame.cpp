// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/outline/OutlineGame.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/texture/GlimTexture.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/games/outline/OutlineItem.h"
#include "kiwabi/outline/BitmapTracer.h"
#include "kiwabi/outline/OutlineShape.h"
#include "kiwabi/app/App.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

namespace {
// Rows of three, four and three; the tray repeats the pattern lower down.
constexpr double ROW_X[3][4] = {{150, 370, 590, 0}, {110, 290, 470, 650}, {150, 370, 590, 0}};
// Keeps placeIn away from the 0 that pads the rows of three in ROW_X.
constexpr int ROW_LENGTH[3] = {3, 4, 3};
constexpr double SILHOUETTE_ROWS[3] = {160, 320, 480};
constexpr double TRAY_ROWS[3] = {660, 780, 900};

OutlineGame::Place placeIn(const double (&rows)[3], int k) {
    k = std::clamp(k, 0, OutlineGame::PLACES - 1);
    // Walks down the rows, taking off each row's length. For k = 8: 8 - 3 = 5, 5 - 4 = 1, so row
    // 2, column 1, which is X 370. The clamp to 0 to 9 guarantees that the loop stops inside the
    // last row.
    int row = 0;
    while (k >= ROW_LENGTH[row]) k -= ROW_LENGTH[row++];
    return {ROW_X[row][k], rows[row]};
}

// Left squared to save the root; compare it only with squared limits such as
// NearThresholdScaleSqr.
double squaredDistance(double x1, double y1, double x2, double y2) {
    double dx = x1 - x2, dy = y1 - y2;
    return dx * dx + dy * dy;
}
} // namespace

OutlineGame::Place OutlineGame::silhouettePlace(int k) {
    return placeIn(SILHOUETTE_ROWS, k);
}

OutlineGame::Place OutlineGame::trayPlace(int k) {
    return placeIn(TRAY_ROWS, k);
}

std::shared_ptr<platform::vector::Shape> OutlineGame::makeOutlineShape(const platform::vector::Node& source) {
    return OutlineShape::makeOutlineShape(source);
}

OutlineGame::OutlineGame(CollectionPtr collection) : Game(std::move(collection)) {}

OutlineGame::~OutlineGame() = default;

std::shared_ptr<OutlineGame> OutlineGame::self() {
    return std::static_pointer_cast<OutlineGame>(shared_from_this());
}

void OutlineGame::prePageTurnInit() {
    if (GameCollection) Selection = GameCollection->getRandomSelection(PLACES);
    double reach = NearThreshold * App::ScreenSizeFactor;
    NearThresholdScaleSqr = reach * reach;
    GameContainer->interactive = false;
    Slots.clear();
    ShapeWaiter = zuvo::MultiWait();

    for (int k = 0; k < int(Selection.size()) && k < PLACES; ++k) makeSilhouette(k, Selection[std::size_t(k)]);
    ShapeWaiter.begin(whilePlaying([this] { shapesMade(); }));
}

void OutlineGame::makeSilhouette(int k, const std::shared_ptr<GameItem>& item) {
    ShapeWaiter.wait();
    if (!item) {
        ShapeWaiter.done();
        return;
    }
    // A parent's picture is decoded off the event thread: the game may have gone by then.
    item->getDisplayObject(whilePlaying(
        [this, k, item](std::shared_ptr<platform::vector::Node> picture) { silhouetteArrived(k, item, picture); }));
}

void OutlineGame::silhouetteArrived(int k, const std::shared_ptr<GameItem>& item,
                                    const std::shared_ptr<platform::vector::Node>& picture) {
    if (!picture || !item->Image) {
        zuvo::Console::warning("No picture for the outline of item: " + item->ID);
        ShapeWaiter.done();
        return;
    }
    try {
        auto holder = platform::vector::Group::create();
        // One coverage grid gives both the silhouette and where the picture takes a touch.
        auto grid = BitmapTracer::coverageGrid(*picture);
        auto shape = OutlineShape::fromOutline(BitmapTracer::findOutline(grid, OutlineShape::SEGMENT_LEN));
        Masks[item->ID] = OutlineItem::Mask::fromGrid(grid);
        shape->setScale(SHAPE_SCALE);
        holder->addChild(shape);
        auto silhouette =
            glim::GlimImage::fromDisplayObject(holder, true, glim::Rectangle{0, 0, SHAPE_SIZE, SHAPE_SIZE});
        if (!silhouette->texture()) throw std::runtime_error("no texture");
        silhouette->ID = "OutlineSilhouette:" + item->ID;
        silhouette->Represents = "outline silhouette " + item->ID;
        silhouette->interactive = false;
        silhouette->setOffsetX(silhouette->texture()->Width / 2.0);
        silhouette->setOffsetY(silhouette->texture()->Height / 2.0);
        auto place = silhouettePlace(k);
        silhouette->setX(place.X);
        silhouette->setY(place.Y);
        silhouette->setRotation(zuvo::ZuvoUtil::randRange(-MAX_TILT, MAX_TILT));
        Slots[item->ID] = silhouette;
        GameContainer->addChild(silhouette);
    } catch (const std::exception& e) {
        zuvo::Console::error("Couldn't make the outline of item " + item->ID + ": " + e.what());
    }
    ShapeWaiter.done();
}

void OutlineGame::shapesMade() {
    if (ItemsMade) return;
    // Only items that have a silhouette get a picture; the tray order is drawn anew.
    std::vector<std::shared_ptr<GameItem>> order;
    for (auto& item : Selection)
        if (item && Slots.count(item->ID)) order.push_back(item);
    zuvo::ZuvoUtil::arrayShuffle(order);

    for (std::size_t k = 0; k < order.size(); ++k) {
        auto& silhouette = Slots[order[k]->ID];
        auto picture = std::make_shared<OutlineItem>(order[k]);
        auto tray = trayPlace(int(k));
        picture->StartX = tray.X;
        picture->StartY = tray.Y;
        picture->DrawnMask = Masks[order[k]->ID];
        // It starts on its own silhouette, turned the same way, and keeps that turn.
        picture->setX(silhouette->x());
        picture->setY(silhouette->y());
        picture->setRotation(silhouette->rotation());
        GameContainer->addChild(picture);
        Items.push_back(picture);
    }
    Masks.clear();
    spreadTray(Items);
    Pictures = Items;
    ItemsMade = true;
    if (PageTurned) startPlay();
}

void OutlineGame::spreadTray(const std::vector<std::shared_ptr<OutlineItem>>& pictures) {
    // Tilted pictures in rows of three and four may cover each other where they are drawn (a
    // tall number over the one below it): each round, pictures whose drawn parts meet are
    // pushed a step apart along the line between their centres, and kept inside the tray.
    const std::size_t n = pictures.size();
    for (int round = 0; round < TRAY_ROUNDS; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j) {
                auto& p = *pictures[i];
                auto& q = *pictures[j];
                if (!OutlineItem::overlap(p, p.StartX, p.StartY, q, q.StartX, q.StartY)) continue;
                double dx = q.StartX - p.StartX, dy = q.StartY - p.StartY;
                const double d = std::hypot(dx, dy);
                if (d < 1e-6) dx = 1, dy = 0;
                else dx /= d, dy /= d;
                p.StartX -= dx * TRAY_STEP / 2, p.StartY -= dy * TRAY_STEP / 2;
                q.StartX += dx * TRAY_STEP / 2, q.StartY += dy * TRAY_STEP / 2;
                moved = true;
            }
        // Back inside the tray's area, whatever the pushes did.
        for (auto& picture : pictures) {
            auto& p = *picture;
            const auto box = p.footprintAt(p.StartX, p.StartY);
            if (box.left() < TRAY_LEFT) p.StartX += TRAY_LEFT - box.left();
            if (box.right() > TRAY_RIGHT) p.StartX -= box.right() - TRAY_RIGHT;
            if (box.top() < TRAY_TOP) p.StartY += TRAY_TOP - box.top();
            if (box.bottom() > TRAY_BOTTOM) p.StartY -= box.bottom() - TRAY_BOTTOM;
        }
        if (!moved) break;
    }
}

void OutlineGame::init() {
    PageTurned = true;
    if (ItemsMade) startPlay();
}

void OutlineGame::startPlay() {
    if (Started) return;
    Started = true;
    if (Items.empty()) {
        nothingToPlay();
        return;
    }
    // Linear across, bouncing down: the pictures drop into the tray.
    for (auto& item : Items)
        item->moveTo(item->StartX, item->StartY, DROP_TIME, zuvo::Easers::linear, zuvo::Easers::bounce);
    Sounds::play(Sounds::Pop);
    callAfter(PLAY_DELAY, &OutlineGame::startListening);
}

platform::Listener OutlineGame::listener(void (OutlineGame::*handler)(platform::Event&)) {
    // Builds a new listener on each call; removal works because it is identified by the game and
    // the method, not by the listener object.
    return platform::fn(self(), handler);
}

void OutlineGame::startListening() {
    auto& stage = App::GameStage;
    if (Listening || !stage) return;
    Listening = true;
    stage->addEventListener(glim::TouchEvent::DOWN, listener(&OutlineGame::touchDown));
    stage->addEventListener(glim::TouchEvent::DRAG, listener(&OutlineGame::touchDrag));
    stage->addEventListener(glim::TouchEvent::UP, listener(&OutlineGame::touchUp));
}

void OutlineGame::stopListening() {
    if (!Listening) return;
    Listening = false;
    if (auto& stage = App::GameStage) {
        stage->removeEventListener(glim::TouchEvent::DOWN, listener(&OutlineGame::touchDown));
        stage->removeEventListener(glim::TouchEvent::DRAG, listener(&OutlineGame::touchDrag));
        stage->removeEventListener(glim::TouchEvent::UP, listener(&OutlineGame::touchUp));
    }
}

// Turns the touch's stage position into GameContainer's coordinates, the ones the pictures use. On
// false x and y stay unset, so callers must test the result before reading them.
bool OutlineGame::toLocal(platform::Event& e, double& x, double& y) {
    auto* touch = dynamic_cast<glim::TouchEvent*>(&e);
    if (!touch) return false;
    GameContainer->globalToLocal(touch->stageX, touch->stageY, x, y);
    return true;
}

void OutlineGame::touchDown(platform::Event& e) {
    double x, y;
    if (!ItemsMade || !toLocal(e, x, y)) return;
    // A picture takes the press on its drawn part, or near its centre; of several, the one
    // whose centre is nearest (the earlier one on a tie).
    std::shared_ptr<OutlineItem> nearest;
    double best = INFINITY;
    for (auto& item : Items) {
        double d = squaredDistance(item->x(), item->y(), x, y);
        if ((d < NearThresholdScaleSqr || item->covers(x, y)) && d < best) {
            best = d;
            nearest = item;
        }
    }
    if (!nearest) return;
    // A press while a picture is still held (the mouse let go outside the window): that
    // picture goes back to the tray first.
    if (CurrItem && CurrItem != nearest)
        CurrItem->moveTo(CurrItem->StartX, CurrItem->StartY, SLIDE_TIME, zuvo::Easers::deccel, zuvo::Easers::deccel);
    CurrItem = nearest;
    // A picture still sliding back stops under the finger.
    CurrItem->stopMoving();
    if (GameContainer->getChildIndex(CurrItem.get()) != GameContainer->numChildren() - 1)
        GameContainer->setChildIndex(CurrItem, GameContainer->numChildren() - 1);
    LastX = x;
    LastY = y;
}

void OutlineGame::touchDrag(platform::Event& e) {
    double x, y;
    if (!CurrItem || !toLocal(e, x, y)) return;
    // With the picture at 300, the last touch at 310 and the new one at 325, it moves to 315.
    CurrItem->setX(CurrItem->x() + x - LastX);
    CurrItem->setY(CurrItem->y() + y - LastY);
    LastX = x;
    LastY = y;
}

void OutlineGame::touchUp(platform::Event& e) {
    if (!CurrItem) return;
    // Taken out of CurrItem first, so the drag is over before the drop is judged and later drag
    // events do nothing.
    auto item = std::move(CurrItem);
    CurrItem = nullptr;
    // The release point counts as the last move: a move and the release recorded in the same
    // frame reach the game as the release alone.
    double x, y;
    if (toLocal(e, x, y)) {
        item->setX(item->x() + x - LastX);
        item->setY(item->y() + y - LastY);
    }
    // Only the picture's own silhouette takes it.
    auto own = item->Item ? Slots.find(item->Item->ID) : Slots.end();
    if (own != Slots.end() && own->second &&
        squaredDistance(item->x(), item->y(), own->second->x(), own->second->y()) < NearThresholdScaleSqr)
        placed(item, own->second);
    else
        missed(item);
}

void OutlineGame::placed(const std::shared_ptr<OutlineItem>& item, const std::shared_ptr<glim::GlimImage>& silhouette) {
    Items.erase(std::remove(Items.begin(), Items.end(), item), Items.end());
    item->markPlaced();
    item->moveTo(silhouette->x(), silhouette->y(), SLIDE_TIME, zuvo::Easers::deccel, zuvo::Easers::deccel);
    if (Particles::SparkleBurst) {
        auto sparkles = std::make_shared<glim::GlimEmitter>(Particles::SparkleBurst, SPARKLE_LIFETIME);
        sparkles->ID = "Sparkles";
        sparkles->interactive = false;
        sparkles->setX(silhouette->x());
        sparkles->setY(silhouette->y());
        GameContainer->addChild(sparkles);
    }
    if (item->Item && item->Item->Recording) Sounds::play(item->Item->Recording);

    callAfter(SILHOUETTE_DELAY, [this, id = item->Item->ID] { removeSilhouette(id); });
}

void OutlineGame::missed(const std::shared_ptr<OutlineItem>& item) {
    Sounds::play(Sounds::Wrong);
    // The picture stays in Items, so it can be caught again while it slides back.
    item->moveTo(item->StartX, item->StartY, SLIDE_TIME, zuvo::Easers::deccel, zuvo::Easers::deccel);
}

void OutlineGame::removeSilhouette(const std::string& id) {
    auto it = Slots.find(id);
    if (it == Slots.end()) return;
    // The silhouette owns its texture: its page goes as it leaves the stage.
    if (it->second) it->second->removeFromParent();
    Slots.erase(it);
    // The same function again replaces the earlier schedule: two pictures placed close
    // together end the game once, 1.5 seconds after the later silhouette went.
    if (Items.empty()) callAfter(END_DELAY, &OutlineGame::endGame);
}

void OutlineGame::endGame() {
    if (isCelebrating()) return;
    zuvo::EaseAny::start(GameContainer, zuvo::Easers::linear, FADE_TIME)->add("alpha", 1, 0);
    finishedGame();
}

void OutlineGame::prePageTurnCleanup() {
    stopListening();
    CurrItem.reset();
}

void OutlineGame::cleanup() {
    // Slots still holds silhouettes when the game is left before its end; they leave the container
    // before the map drops them.
    for (auto& [id, silhouette] : Slots)
        if (silhouette) silhouette->removeFromParent();
    Slots.clear();
}

} // namespace kiwabi
