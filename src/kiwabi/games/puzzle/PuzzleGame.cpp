// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/puzzle/PuzzleGame.h"

#include <cmath>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/games/puzzle/PuzzleArt.h"
#include "kiwabi/games/puzzle/PuzzlePiece.h"
#include "kiwabi/games/puzzle/PuzzlePlace.h"
#include "kiwabi/app/App.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgPicture.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

using platform::vector::Group;
using platform::vector::SvgPicture;

PuzzleGame::PuzzleGame(CollectionPtr collection) : Game(std::move(collection)) {}

PuzzleGame::~PuzzleGame() = default;

std::shared_ptr<PuzzleGame> PuzzleGame::self() {
    return std::static_pointer_cast<PuzzleGame>(shared_from_this());
}

void PuzzleGame::prePageTurnInit() {
    NearThresholdScaleSqr = NearThreshold * NearThreshold * App::ScreenSizeFactor * App::ScreenSizeFactor;
    GameContainer->interactive = false;

    // The stage's listeners hold the game weakly; the game removes them when it leaves.
    std::weak_ptr<PuzzleGame> weak = self();
    auto owner = std::weak_ptr<const void>(self());
    DownListener = platform::Listener(
        platform::fnKey(this, "puzzleDown"),
        [weak](platform::Event& e) {
            auto* t = dynamic_cast<glim::TouchEvent*>(&e);
            if (auto game = weak.lock(); game && t) game->touchDown(t->stageX, t->stageY);
        },
        owner);
    DragListener = platform::Listener(
        platform::fnKey(this, "puzzleDrag"),
        [weak](platform::Event& e) {
            auto* t = dynamic_cast<glim::TouchEvent*>(&e);
            if (auto game = weak.lock(); game && t) game->touchDrag(t->stageX, t->stageY);
        },
        owner);
    UpListener = platform::Listener(
        platform::fnKey(this, "puzzleUp"),
        [weak](platform::Event& e) {
            auto* t = dynamic_cast<glim::TouchEvent*>(&e);
            if (auto game = weak.lock(); game && t) game->touchUp(t->stageX, t->stageY);
        },
        owner);

    const auto count = GameCollection ? GameCollection->Items.size() : 0;
    Art = count ? PuzzleArt::get() : nullptr;
    if (!Art) {
        if (count == 0)
            zuvo::Console::warning("No items to make puzzles of in collection: " +
                                   (GameCollection ? GameCollection->ID : std::string()));
        endGame();
        return;
    }
    PuzzleItem = startRound();

    // The frame: the hint art drawn once into a texture of its own.
    auto hint = Group::create("puzzlehint");
    hint->addChild(SvgPicture::create(Art->Hint));
    Frame = std::make_shared<glim::GlimImage>(glim::GlimTexture::fromDisplayObject(hint), false);
    Frame->ID = "PuzzleFrame";
    Frame->Represents = "puzzle frame";
    Frame->setX(FRAME_X);
    Frame->setY(FRAME_Y);
    GameContainer->addChild(Frame);
    Places = std::make_shared<glim::GlimObjectContainer>();
    Places->ID = "PuzzlePlaces";
    Places->interactive = false;
    GameContainer->addChild(Places);
    PieceHolder = std::make_shared<glim::GlimObjectContainer>();
    PieceHolder->ID = "PieceHolder";
    GameContainer->addChild(PieceHolder);

    makePieces();
}

void PuzzleGame::init() {
    if (EndWhenTurnedIn) endGame();
    if (TrayWhenTurnedIn && !Ended) {
        TrayWhenTurnedIn = false;
        showTray();
    }
}

void PuzzleGame::makePieces() {
    PendingPieces.clear();
    Pieces.clear();
    Complete = false;
    PuzzleSource = Group::create("PuzzleSource");
    auto pictureHolder = Group::create("Picture");
    pictureHolder->addChild(SvgPicture::create(Art->Background));
    PuzzleSource->addChild(pictureHolder);

    // A parent's picture is decoded from its file and may come later; by then the child may
    // have left.
    PuzzleItem->getDisplayObject(
        whilePlaying([this](std::shared_ptr<platform::vector::Node> picture) { pictureArrived(std::move(picture)); }));
}

void PuzzleGame::pictureArrived(std::shared_ptr<platform::vector::Node> picture) {
    if (!picture) {
        zuvo::Console::warning("Couldn't get the picture of item, skipping it: " + PuzzleItem->ID);
        nextPuzzle();
        return;
    }
    auto pictureHolder = std::static_pointer_cast<Group>(PuzzleSource->getChildAt(0));
    picture->setScale(PICTURE_SCALE);
    pictureHolder->addChild(picture);
    auto clip = Art->makeShapes();
    PuzzleSource->addChild(clip);

    std::vector<std::shared_ptr<platform::vector::Node>> shapes;
    for (int i = 1; i <= PIECES; ++i) shapes.push_back(clip->getChildByName("Piece" + std::to_string(i)));

    const std::string& itemID = PuzzleItem->ID;
    for (int i = 1; i <= PIECES; ++i) {
        // The piece's box in the picture, in whole units: its texture then lies on whole units
        // of the picture and, once in place, on the screen's pixels, edge to edge with its
        // neighbours.
        const auto& bounds = Art->PieceBounds[std::size_t(i - 1)];
        if (!bounds || !shapes[std::size_t(i - 1)]) continue;
        const glim::Rectangle r = *bounds;
        // Drawn when the piece is first shown (and again after a context loss): the picture
        // seen through this piece's shape alone.
        glim::TextureFactory render = [source = PuzzleSource, pictureHolder, shapes, i]() -> glim::TextureSource {
            for (std::size_t k = 0; k < shapes.size(); ++k)
                if (shapes[k]) shapes[k]->setVisible(int(k) == i - 1);
            pictureHolder->setMask(shapes[std::size_t(i - 1)]);
            return source;
        };
        auto texture = glim::GlimTexture::fromAnything(render, r);
        auto piece = std::make_shared<PuzzlePiece>(texture, i, itemID);
        piece->TargetX = int(r.x + r.width / 2 + FRAME_X);
        piece->TargetY = int(r.y + r.height / 2 + FRAME_Y);
        PendingPieces.push_back(piece);

        const auto& t = piece->Image->Texture;
        glim::Rectangle box{-double(t->Width / 2), -double(t->Height / 2), double(t->Width), double(t->Height)};
        Places->addChild(std::make_shared<PuzzlePlace>(i, itemID, piece->TargetX, piece->TargetY, box));
    }
    zuvo::ZuvoUtil::arrayShuffle(PendingPieces);

    for (int slot : TRAY_SLOTS) {
        if (PendingPieces.empty()) break;
        auto piece = PendingPieces.back();
        PendingPieces.pop_back();
        piece->setX(slot);
        piece->setY(FIRST_RISE_FROM);
        piece->StartX = slot;
        piece->StartY = TRAY_Y;
        PieceHolder->addChild(piece);
        Pieces.push_back(piece);
    }
    // The first tray rises once the page is in, where the child sees it.
    if (isTurnedIn())
        showTray();
    else
        TrayWhenTurnedIn = true;
}

// The pieces rise from 1180 to 880. Touches are accepted from the start of the rise, which works
// because touchDown replaces the running motion.
void PuzzleGame::showTray() {
    for (auto& piece : Pieces)
        piece->move(zuvo::EaseAny::start(piece, zuvo::Easers::deccel, RISE_TIME)
                        ->add("y", piece->y(), piece->StartY)
                        .shared_from_this());
    listen(true);
}

void PuzzleGame::listen(bool on) {
    if (on == Listening) return;
    if (on) {
        auto stage = App::GameStage;
        if (!stage) return;
        stage->addEventListener(glim::TouchEvent::DOWN, DownListener);
        stage->addEventListener(glim::TouchEvent::DRAG, DragListener);
        stage->addEventListener(glim::TouchEvent::UP, UpListener);
        ListeningStage = stage;
        Listening = true;
        return;
    }
    if (auto stage = ListeningStage.lock()) {
        stage->removeEventListener(glim::TouchEvent::DOWN, DownListener);
        stage->removeEventListener(glim::TouchEvent::DRAG, DragListener);
        stage->removeEventListener(glim::TouchEvent::UP, UpListener);
    }
    ListeningStage.reset();
    Listening = false;
}

void PuzzleGame::touchDown(double stageX, double stageY) {
    // One piece is held at a time: another press is ignored until the first piece is let go.
    if (!Listening || CurrItem) return;
    double px, py;
    GameContainer->globalToLocal(stageX, stageY, px, py);
    std::shared_ptr<PuzzlePiece> nearest;
    double best = 0;
    for (auto& piece : Pieces) {
        double x = piece->x(), y = piece->y();
        // The half sizes are those of the tray scale, and x and y are the piece's centre. Left and
        // top edges count as inside, right and bottom ones do not.
        if (px < x - piece->HalfWidth || px >= x + piece->HalfWidth || py < y - piece->HalfHeight ||
            py >= y + piece->HalfHeight)
            continue;
        // Among overlapping pieces the closest centre wins: a press 30 units from one and 40 from
        // another compares 900 with 1600 and takes the first. On a tie the earlier one in Pieces
        // stays chosen.
        double d = (px - x) * (px - x) + (py - y) * (py - y);
        if (!nearest || d < best) {
            nearest = piece;
            best = d;
        }
    }
    if (!nearest) return;
    CurrItem = nearest;
    // The last child is drawn on top, so the held piece passes over the others.
    if (PieceHolder->getChildIndex(nearest.get()) != PieceHolder->numChildren() - 1)
        PieceHolder->setChildIndex(nearest, PieceHolder->numChildren() - 1);
    LastX = px;
    LastY = py;
    nearest->setState(PuzzlePiece::State::Held);
    // A piece still rising (or going back) stays under the finger from now on.
    nearest->move(zuvo::EaseAny::start(nearest, zuvo::Easers::linear, GROW_TIME)
                      ->add("scaleX", nearest->scaleX(), 1)
                      .add("scaleY", nearest->scaleY(), 1)
                      .shared_from_this());
}

void PuzzleGame::touchDrag(double stageX, double stageY) {
    if (!CurrItem) return;
    double px, py;
    GameContainer->globalToLocal(stageX, stageY, px, py);
    // Moves by the finger's step instead of jumping to the finger, which keeps the grabbed spot
    // under it. A piece at 140 grabbed at 150 is at 150 once the finger reaches 160.
    CurrItem->setX(CurrItem->x() + px - LastX);
    CurrItem->setY(CurrItem->y() + py - LastY);
    LastX = px;
    LastY = py;
}

void PuzzleGame::touchUp(double stageX, double stageY) {
    if (!CurrItem) return;
    // The release point is the last move: a quick flick's move and release arrive in one
    // frame as the release alone, and the piece is judged where the finger let go.
    touchDrag(stageX, stageY);
    auto piece = std::move(CurrItem);
    CurrItem.reset();
    double dx = piece->x() - piece->TargetX, dy = piece->y() - piece->TargetY;
    if (dx * dx + dy * dy < NearThresholdScaleSqr)
        snap(piece);
    else
        miss(piece);
}

void PuzzleGame::snap(const std::shared_ptr<PuzzlePiece>& piece) {
    Sounds::play(Sounds::Chimes);
    if (Particles::SparkleBurst) {
        auto sparkles = std::make_shared<glim::GlimEmitter>(Particles::SparkleBurst, SPARKLE_LIFETIME);
        sparkles->ID = "Sparkles";
        sparkles->interactive = false;
        sparkles->setX(piece->TargetX);
        sparkles->setY(piece->TargetY);
        GameContainer->addChild(sparkles);
    }
    std::erase(Pieces, piece);
    piece->setState(PuzzlePiece::State::Placed);
    // In place a piece is drawn one texel per unit, like the frame under it: sampled without
    // smoothing, neighbouring pieces meet without a seam on screens of any width (smoothed,
    // each would fade out over the last pixel of a straight cut and the frame would show through).
    piece->Image->Smoothing = false;
    // Full size on arrival even when the drop came before the piece had finished growing.
    piece->move(zuvo::EaseAny::start(piece, zuvo::Easers::deccel, LAND_TIME)
                    ->add("x", piece->x(), piece->TargetX)
                    .add("y", piece->y(), piece->TargetY)
                    .add("scaleX", piece->scaleX(), 1)
                    .add("scaleY", piece->scaleY(), 1)
                    .shared_from_this());
    // Two refills may wait at once: each is a call of its own.
    callAfter(REFILL_DELAY, [this, slotX = piece->StartX, slotY = piece->StartY] { refill(slotX, slotY); });
}

// The piece is still in Pieces, so it can be caught again on its way back. Its new motion replaces
// any unfinished growth and shrinks it from whatever scale it had reached.
void PuzzleGame::miss(const std::shared_ptr<PuzzlePiece>& piece) {
    Sounds::play(Sounds::Wrong);
    piece->setState(PuzzlePiece::State::Tray);
    piece->move(zuvo::EaseAny::start(piece, zuvo::Easers::linear, RETURN_TIME)
                    ->add("x", piece->x(), piece->StartX)
                    .add("y", piece->y(), piece->StartY)
                    .add("scaleX", piece->scaleX(), PuzzlePiece::Scale)
                    .add("scaleY", piece->scaleY(), PuzzlePiece::Scale)
                    .shared_from_this());
}

void PuzzleGame::refill(int slotX, int slotY) {
    if (!PendingPieces.empty()) {
        auto piece = PendingPieces.back();
        PendingPieces.pop_back();
        piece->setX(slotX);
        piece->setY(slotY + REFILL_DROP);
        piece->StartX = slotX;
        piece->StartY = slotY;
        Pieces.push_back(piece);
        PieceHolder->addChild(piece);
        piece->move(zuvo::EaseAny::start(piece, zuvo::Easers::deccel, RISE_TIME)
                        ->add("y", piece->y(), slotY)
                        .shared_from_this());
        return;
    }
    // Two last pieces dropped less than the refill delay apart both find the tray empty:
    // the puzzle completes on the first.
    if (Pieces.empty() && !Complete) puzzleComplete();
}

void PuzzleGame::puzzleComplete() {
    Complete = true;
    ++PuzzlesDone;
    listen(false);
    if (PuzzleItem && PuzzleItem->Recording) Sounds::play(PuzzleItem->Recording);
    callAfter(LOOK_TIME, &PuzzleGame::fadeOut);
}

void PuzzleGame::fadeOut() {
    ease(PieceHolder, zuvo::Easers::linear, FADE_TIME, [this] { nextPuzzle(); })->add("alpha", 1, 0);
}

void PuzzleGame::nextPuzzle() {
    clearPieces();
    auto next = nextInRound();
    if (!next) {
        endGame();
        return;
    }
    PuzzleItem = std::move(next);
    PieceHolder->removeChildren();
    PieceHolder->alpha = 1;
    makePieces();
}

// Waiting pieces were never on the stage, so their pages can go straight away. The shown ones,
// placed pieces included, are found through PieceHolder, since Pieces no longer lists those that
// snapped in.
void PuzzleGame::clearPieces() {
    CurrItem.reset();
    for (auto& piece : PendingPieces)
        if (auto* page = piece->page()) page->dispose();
    PendingPieces.clear();
    if (PieceHolder) {
        // Off the stage first: a page is released only once nothing draws it.
        auto shown = PieceHolder->Children;
        PieceHolder->removeChildren();
        for (auto& child : shown) {
            // Stops motions that may still be running, such as a rise cut short by leaving.
            child->clearEasers();
            if (auto piece = std::dynamic_pointer_cast<PuzzlePiece>(child))
                if (auto* page = piece->page()) page->dispose();
        }
    }
    Pieces.clear();
    if (Places) Places->removeChildren();
    PuzzleSource.reset();
}

void PuzzleGame::endGame() {
    if (Ended) return;
    // Not one picture could be cut: no celebration for nothing.
    if (PuzzlesDone == 0) {
        Ended = true;
        listen(false);
        nothingToPlay();
        return;
    }
    // The celebration waits until the page has turned in.
    if (!isTurnedIn()) {
        EndWhenTurnedIn = true;
        return;
    }
    Ended = true;
    listen(false);
    zuvo::EaseAny::start(GameContainer, zuvo::Easers::linear, FADE_TIME)->add("alpha", 1, 0);
    finishedGame();
}

void PuzzleGame::prePageTurnCleanup() {
    listen(false);
    if (CurrItem) {
        CurrItem->setState(PuzzlePiece::State::Tray);
        CurrItem.reset();
    }
}

void PuzzleGame::cleanup() {
    listen(false);
    clearPieces();
    if (Frame) {
        Frame->removeFromParent();
        if (Frame->Texture && Frame->Texture->Page) Frame->Texture->Page->dispose();
        Frame.reset();
    }
    PuzzleItem.reset();
}

} // namespace kiwabi
