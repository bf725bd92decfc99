// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/games/trace/TraceGame.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/events/TouchEvent.h"
#include "glim/lines/GlimLine.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/games/trace/TracePoint.h"
#include "kiwabi/games/trace/TraceStroke.h"
#include "kiwabi/app/App.h"
#include "platform/vector/Group.h"
#include "platform/vector/Node.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/easing/EaseAny.h"
#include "zuvo/easing/Easers.h"

namespace kiwabi {

using glim::TouchEvent;
using zuvo::Console;
using zuvo::EaseAny;
using zuvo::Easers;

// Lets the child trace the outline of a picture through a ring of dots, and then reveals the
// picture. preparePicture asks for an item's picture, pictureArrived builds the silhouette, the
// stroke layers and the dots, and the dots appear once both the picture and the page are there.
// Touches go through touchMove, which picks a start and then accepts the next dot on either side;
// reached takes dots out of TracePoints until it is empty. After that come pictureComplete,
// fadePicture and pictureGone, which clears everything before nextItem. A picture that can't be
// used is skipped, and the game ends when the round has no more items.
TraceGame::TraceGame(CollectionPtr collection) : Game(std::move(collection)) {}

TraceGame::~TraceGame() = default;

std::shared_ptr<TraceGame> TraceGame::self() {
    // The game must already be held by a shared_ptr, so this can't be used in the constructor.
    return std::static_pointer_cast<TraceGame>(shared_from_this());
}

void TraceGame::prePageTurnInit() {
    // Only half of the screen's extra size is applied: a ScreenSizeFactor of 1.5 gives 1.25.
    ScreenScaleFactor = (App::ScreenSizeFactor - 1) * 0.5 + 1;
    PointScale = 0.35 * ScreenScaleFactor;
    const double dotWidth = Images::Dot ? double(Images::Dot->Width) : 0;
    // The reach is the radius of the drawn dot plus a fifth: a dot image 100 wide at PointScale
    // 0.35 gives 21. Without the dot image it is 0, and no dot can be reached.
    NearThreshold = dotWidth * PointScale * 1.2 / 2;
    NearThresholdScaleSqr = NearThreshold * NearThreshold;
    ScaledLineWidth = LINE_WIDTH * ScreenScaleFactor;
    GameContainer->interactive = false;

    TraceItem = startRound();
    if (!TraceItem) return nothingToPlay();
    preparePicture();
}

void TraceGame::prePageTurnCleanup() {
    // Only the touches stop here; the picture stays up until cleanup.
    stopListening();
}

void TraceGame::cleanup() {
    clearPicture();
}

// --- pictures ---

void TraceGame::preparePicture() {
    if (!TraceItem) return skipItem("No item to trace at ");
    // A parent's picture may come after the child has left: it is dropped then.
    TraceItem->getDisplayObject(
        whilePlaying([this](std::shared_ptr<platform::vector::Node> picture) { pictureArrived(picture); }));
}

void TraceGame::pictureArrived(const std::shared_ptr<platform::vector::Node>& picture) {
    if (!picture) return skipItem("Couldn't get the picture to trace of ");
    std::optional<BitmapTracer::Outline> outline;
    std::shared_ptr<glim::GlimImage> image;
    try {
        outline = FindOutline ? FindOutline(*picture, SPACING * ScreenScaleFactor)
                              : BitmapTracer::findOutline(*picture, SPACING * ScreenScaleFactor);
        // The outline is a flat list of x, y pairs, so fewer than two numbers is not even one
        // point.
        if (!outline || outline->size() < 2) return skipItem("No solid part to trace in the picture of ");
        // This also moves the outline's own points, so it has to come before the outline is stored
        // and the dots are made from it.
        const Fit fit = fitOutline(*outline);

        // The picture at screen size: 512 picture units become 700, and one that would bring
        // its dots and sparkles past the panel is made smaller to keep them on it.
        auto fitted = platform::vector::Group::create();
        fitted->setScale(fit.Scale);
        fitted->setX(fit.X);
        fitted->setY(fit.Y);
        fitted->addChild(picture);
        auto scaled = platform::vector::Group::create();
        scaled->setScale(OUTLINE_SCALE);
        scaled->addChild(fitted);
        auto holder = platform::vector::Group::create();
        holder->addChild(scaled);
        image = glim::GlimImage::fromDisplayObject(holder, false, glim::Rectangle{0, 0, PICTURE_SIZE, PICTURE_SIZE});
    } catch (const std::exception& e) {
        Console::error(std::string("Error preparing the picture to trace: ") + e.what());
        // No member has been changed up to here, so a failure leaves nothing half built behind.
        return skipItem("Couldn't prepare the picture to trace of ");
    }
    if (!image || !image->texture()) return skipItem("Couldn't make the picture to trace of ");

    Outline = std::move(*outline);
    FinishedImage = image;
    FinishedImage->ID = "TracePicture";
    FinishedImage->Represents = "trace picture " + TraceItem->ID + " silhouette";
    FinishedImage->interactive = false;
    FinishedImage->setX(PICTURE_X);
    FinishedImage->setY(PICTURE_Y);
    // Tint 0 and a low alpha make the silhouette; pictureComplete brings alpha and shade up to 1.
    FinishedImage->setTint(0);
    FinishedImage->alpha = SILHOUETTE_ALPHA;
    GameContainer->addChild(FinishedImage);

    // The strokes' soft edges lie beneath the strokes.
    StrokeEdges = std::make_shared<glim::GlimObjectContainer>();
    StrokeEdges->ID = "TraceStrokeEdges";
    StrokeEdges->interactive = false;
    StrokeEdges->setX(PICTURE_X);
    StrokeEdges->setY(PICTURE_Y);
    StrokeEdges->alpha = TraceStroke::HALO_ALPHA;
    GameContainer->addChild(StrokeEdges);
    LineContainer = std::make_shared<glim::GlimObjectContainer>();
    LineContainer->ID = "TraceStrokes";
    LineContainer->interactive = false;
    LineContainer->setX(PICTURE_X);
    LineContainer->setY(PICTURE_Y);
    GameContainer->addChild(LineContainer);
    // Both layers have their origin at the picture's corner, so the stroke takes points relative
    // to PICTURE_X and PICTURE_Y, not the touch's own coordinates.
    Stroke = std::make_unique<TraceStroke>(LineContainer, StrokeEdges, LINE_POINTS, ScaledLineWidth, LINE_COLOR);

    makeDots();
    newLine();
    FirstPoint = LastPoint = NextPoint = AltPoint = nullptr;
    GoneClockwise = GoneCounterclockwise = false;
    Revealing = false;
    // Counts only pictures that got as far as the screen; endGame uses it to tell a finished round
    // from one where every item was skipped.
    ++PicturesShown;

    // The first ring builds up once the page is in, where the child sees it.
    if (isTurnedIn())
        showDots();
    else
        DotsWhenTurnedIn = true;
}

void TraceGame::init() {
    // Set only when the picture came before the page was in. A picture that comes later shows its
    // dots itself, so the ring is started once either way.
    if (!DotsWhenTurnedIn) return;
    DotsWhenTurnedIn = false;
    if (!TracePoints.empty()) showDots();
}

void TraceGame::showDots() {
    // Touches count from the first moment, even while later dots are still waiting to pop in.
    listen();
    // The ring builds up along the outline.
    for (std::size_t i = 0; i < TracePoints.size(); ++i) TracePoints[i]->popIn(double(i) * POP_IN_STEP, POP_IN_TIME);
}

// Fits the outline into the room on the panel and returns the scale and shift for the picture. The
// same scale and shift are applied to the outline's points, so dots and picture stay aligned.
TraceGame::Fit TraceGame::fitOutline(BitmapTracer::Outline& outline) {
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (std::size_t k = 0; k + 1 < outline.size(); k += 2) {
        l = std::min(l, outline[k]), r = std::max(r, outline[k]);
        t = std::min(t, outline[k + 1]), b = std::max(b, outline[k + 1]);
    }
    // The room the outline may take, in picture units.
    const double roomL = (SAFE_LEFT - PICTURE_X) / OUTLINE_SCALE, roomR = (SAFE_RIGHT - PICTURE_X) / OUTLINE_SCALE;
    const double roomT = (SAFE_TOP - PICTURE_Y) / OUTLINE_SCALE, roomB = (SAFE_BOTTOM - PICTURE_Y) / OUTLINE_SCALE;
    Fit fit;
    if (l >= roomL && r <= roomR && t >= roomT && b <= roomB) return fit; // it fits as it is
    // The 1.0 keeps a small picture from being enlarged, and the max calls avoid dividing by zero
    // when the outline has no width or height.
    fit.Scale = std::min({1.0, (roomR - roomL) / std::max(r - l, 1.0), (roomB - roomT) / std::max(b - t, 1.0)});
    // Made smaller about its own middle, then moved in where it still sticks out.
    const double cx = (l + r) / 2, cy = (t + b) / 2, hw = (r - l) / 2 * fit.Scale, hh = (b - t) / 2 * fit.Scale;
    // With room from 0 to 500, an outline from 450 to 550 keeps scale 1 and its middle moves from
    // 500 to 450, so X is -50. One from 0 to 1000 gets scale 0.5 and middle 250, so X is 0.
    const double ncx = std::clamp(cx, roomL + hw, roomR - hw), ncy = std::clamp(cy, roomT + hh, roomB - hh);
    fit.X = ncx - cx * fit.Scale;
    fit.Y = ncy - cy * fit.Scale;
    for (std::size_t k = 0; k + 1 < outline.size(); k += 2) {
        outline[k] = outline[k] * fit.Scale + fit.X;
        outline[k + 1] = outline[k + 1] * fit.Scale + fit.Y;
    }
    return fit;
}

void TraceGame::makeDots() {
    TracePoints.clear();
    // Two numbers make one point, so this steps over POINTS_PER_DOT whole points and k always
    // lands on an x.
    const std::size_t step = 2 * POINTS_PER_DOT;
    for (std::size_t k = 0; k + 1 < Outline.size(); k += step) {
        auto dot = std::make_shared<TracePoint>(unsigned(k), PointScale);
        dot->setX(PICTURE_X + Outline[k] * OUTLINE_SCALE);
        dot->setY(PICTURE_Y + Outline[k + 1] * OUTLINE_SCALE);
        // The dots stay invisible at scale 0 until showDots pops them in.
        dot->setScaleX(0);
        dot->setScaleY(0);
        GameContainer->addChild(dot);
        TracePoints.push_back(dot);
    }
    // Taken from the full ring, because TracePoints shrinks as dots are reached: 8 dots give 4, 9
    // dots also give 4.
    MidpointIndex = unsigned(TracePoints.size() / 2);
}

unsigned TraceGame::strokePoints() const {
    return Stroke ? Stroke->numPoints() : 0;
}

void TraceGame::newLine() {
    Stroke->begin();
    // CurrLine mirrors the stroke's current line and must be read again after each call that may
    // change it.
    CurrLine = Stroke->current();
}

void TraceGame::strokeTo(double qx, double qy, bool exact) {
    if (!Stroke) return;
    Stroke->moveTo(qx, qy, exact);
    CurrLine = Stroke->current();
}

void TraceGame::skipItem(const char* why) {
    // TraceItem may be null here, when preparePicture was called without one.
    Console::warning(why + (TraceItem ? TraceItem->ID : std::string("?")));
    nextItem();
}

void TraceGame::nextItem() {
    // A null item means the round is over.
    TraceItem = nextInRound();
    if (!TraceItem) return endGame();
    preparePicture();
}

// --- touches ---

bool TraceGame::isListening() const {
    // Asks the container itself, not the Listening flag, and one remaining listener is enough for
    // true.
    return GameBackgroundContainer && (GameBackgroundContainer->hasEventListener(TouchEvent::DOWN) ||
                                       GameBackgroundContainer->hasEventListener(TouchEvent::DRAG) ||
                                       GameBackgroundContainer->hasEventListener(TouchEvent::UP));
}

void TraceGame::listen() {
    // The flag keeps the listeners from being added twice.
    if (Listening) return;
    Listening = true;
    GameBackgroundContainer->addEventListener(TouchEvent::DOWN, platform::fn(self(), &TraceGame::onDown));
    GameBackgroundContainer->addEventListener(TouchEvent::DRAG, platform::fn(self(), &TraceGame::onDrag));
    // The release point is the stroke's last move: a move and the release recorded in one
    // frame reach the game as the release alone, and a dot reached there counts.
    GameBackgroundContainer->addEventListener(TouchEvent::UP, platform::fn(self(), &TraceGame::onUp));
}

void TraceGame::stopListening() {
    // Called both when a picture is complete and when the page is left; the second call does
    // nothing.
    if (!Listening) return;
    Listening = false;
    GameBackgroundContainer->removeEventListener(TouchEvent::DOWN, platform::fn(self(), &TraceGame::onDown));
    GameBackgroundContainer->removeEventListener(TouchEvent::DRAG, platform::fn(self(), &TraceGame::onDrag));
    GameBackgroundContainer->removeEventListener(TouchEvent::UP, platform::fn(self(), &TraceGame::onUp));
}

// Lifting the finger ends the stroke where it let go; the next touch goes on from where the
// trace stands.
void TraceGame::onDown(platform::Event& e) {
    // The local position is compared directly with the dots' positions, so the background and
    // GameContainer must share one coordinate space.
    if (auto* t = dynamic_cast<TouchEvent*>(&e)) touchDown(t->localX, t->localY);
}

void TraceGame::onDrag(platform::Event& e) {
    if (auto* t = dynamic_cast<TouchEvent*>(&e)) touchMove(t->localX, t->localY);
}

void TraceGame::onUp(platform::Event& e) {
    if (auto* t = dynamic_cast<TouchEvent*>(&e)) touchUp(t->localX, t->localY);
}

bool TraceGame::near(const std::shared_ptr<TracePoint>& dot, double x, double y) const {
    const double dx = dot->x() - x, dy = dot->y() - y;
    // Squared distances save the root. The comparison is strict, so a dot exactly at the threshold
    // is not reached.
    return dx * dx + dy * dy < NearThresholdScaleSqr;
}

int TraceGame::indexOf(const std::shared_ptr<TracePoint>& dot) const {
    // Gives -1 for a dot already removed, which touchMove uses to tell live targets from spent
    // ones.
    auto it = std::find(TracePoints.begin(), TracePoints.end(), dot);
    return it == TracePoints.end() ? -1 : int(it - TracePoints.begin());
}

void TraceGame::touchDown(double x, double y) {
    if (!CurrLine) return;
    // A full stroke starts afresh, from where the last dot was reached once the trace is on.
    if (Stroke->full()) {
        Stroke->restart();
        CurrLine = Stroke->current();
        // NextPoint is set only after a start has been chosen; before that there is no checkpoint
        // to go back to.
        if (NextPoint) strokeTo(LastCheckpointX, LastCheckpointY, true);
    }
    touchMove(x, y, true);
}

void TraceGame::touchUp(double x, double y) {
    // The trace's targets are left as they are, so the next touch can carry on.
    touchMove(x, y, true);
}

void TraceGame::touchMove(double x, double y, bool exact) {
    // CurrLine outlives the trace until clearPicture, so Revealing is what keeps a late move from
    // drawing over the reveal.
    if (!CurrLine || Revealing) return;
    const double qx = x - PICTURE_X, qy = y - PICTURE_Y;
    strokeTo(qx, qy, exact);

    if (!LastPoint) {
        // The nearest dot within reach becomes the start; on a tie the earlier one wins.
        int best = -1;
        double bestSqr = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < TracePoints.size(); ++i) {
            const double dx = TracePoints[i]->x() - x, dy = TracePoints[i]->y() - y;
            const double d = dx * dx + dy * dy;
            if (d < NearThresholdScaleSqr && d < bestSqr) {
                best = int(i);
                bestSqr = d;
            }
        }
        if (best < 0) return;
        auto start = TracePoints[std::size_t(best)];
        const int n = int(TracePoints.size());
        // What was drawn before a start was found is dropped, and the stroke begins again at this
        // touch.
        Stroke->restart();
        strokeTo(qx, qy, true);
        LastPoint = start;
        NextPoint = TracePoints[std::size_t((best + 1) % n)];
        // Adding n keeps the index from going negative: with 8 dots and a start at 0, NextPoint is
        // dot 1 and AltPoint is dot 7. Only NextPoint is highlighted, but either may be taken.
        AltPoint = TracePoints[std::size_t((best - 1 + n) % n)];
        NextPoint->indicate();
        fanfare(*start);
        LastCheckpointX = qx;
        LastCheckpointY = qy;
        FirstPoint = start;
        start->hideAsStart(); // it stays among the dots
        return;
    }

    // A target already reached from the other side is no longer among the dots: it is not
    // reached a second time.
    auto live = [this](const std::shared_ptr<TracePoint>& dot) { return dot && indexOf(dot) >= 0; };
    // AltPoint is tried first and at most one dot is reached per move. When both targets are the
    // same dot, as in a ring of two, it therefore counts as the backward side.
    if (live(AltPoint) && near(AltPoint, x, y)) {
        GoneClockwise = true;
        if (NextPoint) NextPoint->normalise();
        reached(AltPoint, false, qx, qy);
    } else if (live(NextPoint) && near(NextPoint, x, y)) {
        GoneCounterclockwise = true;
        if (AltPoint) AltPoint->normalise();
        reached(NextPoint, true, qx, qy);
    }
}

void TraceGame::fanfare(const TracePoint& dot) {
    Sounds::play(Sounds::Pop);
    // Without the particle data the sound still plays.
    if (!Particles::SparkleBurst) return;
    auto sparkles = std::make_shared<glim::GlimEmitter>(Particles::SparkleBurst, SPARKLE_LIFETIME);
    sparkles->ID = "TraceSparkles";
    sparkles->interactive = false;
    sparkles->setX(dot.x());
    sparkles->setY(dot.y());
    sparkles->setScaleX(SPARKLE_SCALE);
    sparkles->setScaleY(SPARKLE_SCALE);
    GameContainer->addChild(sparkles);
}

void TraceGame::removeDot(const std::shared_ptr<TracePoint>& dot) {
    // Don't pass a reference to an element of TracePoints itself: after the erase it would name
    // the following dot, and that one would leave the screen.
    auto it = std::find(TracePoints.begin(), TracePoints.end(), dot);
    if (it != TracePoints.end()) TracePoints.erase(it);
    dot->removeFromParent();
}

// Takes one dot off the ring and moves the target on that side along. With 8 dots and a start at 0
// going forward, dots 1 to 4 leave 4 in the list. Reaching dot 5 then matches MidpointIndex, and
// the start returns as AltPoint. Dots 6 and 7 follow, and the start is the last to be reached.
void TraceGame::reached(const std::shared_ptr<TracePoint>& dot, bool forward, double qx, double qy) {
    auto r = dot; // the fields may let go of it below
    LastCheckpointX = qx;
    LastCheckpointY = qy;
    strokeTo(qx, qy, true); // the stroke so far ends where the dot was reached, and stays as drawn
    // A fresh line begins here, so a later restart can't take away the part already traced.
    newLine();
    fanfare(*r);

    if (FirstPoint) {
        if (TracePoints.size() == MidpointIndex) {
            // Half way round one way: the start shows again, as the target on the other side.
            (forward ? AltPoint : NextPoint) = FirstPoint;
            FirstPoint->showAgain(START_FADE_TIME);
            FirstPoint = nullptr;
        } else if (TracePoints.size() == 2) {
            // Rings of two or three dots come here, as their MidpointIndex is 1. No target is set,
            // because the wrap-around below lands on the start by itself.
            FirstPoint->showAgain(0);
            FirstPoint = nullptr;
        }
    }
    // Both ways used: the trace ends where they meet, not at the start.
    if (GoneClockwise && GoneCounterclockwise && FirstPoint) {
        // The start is still hidden among the dots; left in the list, it would have to be reached
        // before the picture could complete.
        removeDot(FirstPoint);
        FirstPoint = nullptr;
    }
    // The new line starts at the very point where the last one ended, so no gap shows.
    strokeTo(qx, qy, true);

    const int n = int(TracePoints.size());
    // Read only now, because removing the start above can shift the positions.
    const int i = indexOf(r);
    LastPoint = r;
    if (n > 0 && i >= 0) {
        if (forward) {
            // The modulo wraps past the end of the list. When r is the only dot left this picks r
            // itself, which does no harm as the picture is then complete.
            NextPoint = TracePoints[std::size_t((i + 1) % n)];
            NextPoint->indicate();
        } else {
            AltPoint = TracePoints[std::size_t((i - 1 + n) % n)];
            AltPoint->indicate();
        }
    }
    // The dot goes only after its neighbour was looked up; removed earlier, it would have no index
    // to count from.
    removeDot(r);
    if (TracePoints.empty()) pictureComplete();
}

// --- the reveal and the next picture ---

void TraceGame::pictureComplete() {
    stopListening();
    // Set before the fades start; pictureGone clears it again.
    Revealing = true;
    if (LineContainer) EaseAny::start(LineContainer, Easers::linear, REVEAL_TIME)->add("alpha", 1, 0);
    if (StrokeEdges)
        EaseAny::start(StrokeEdges, Easers::linear, REVEAL_TIME)->add("alpha", StrokeEdges->alpha, 0);
    if (FinishedImage) {
        FinishedImage->Represents = "trace picture " + (TraceItem ? TraceItem->ID : "") + " revealed";
        EaseAny::start(FinishedImage, Easers::linear, REVEAL_TIME)
            ->add("alpha", FinishedImage->alpha, 1)
            .add("shade", 0, 1);
    }
    if (TraceItem && TraceItem->Recording) Sounds::play(TraceItem->Recording);
    // The time runs from now, together with the reveal, so SHOW_TIME includes REVEAL_TIME.
    callAfter(SHOW_TIME, &TraceGame::fadePicture);
}

void TraceGame::fadePicture() {
    // The image is gone if clearPicture ran in the meantime.
    if (!FinishedImage) return;
    ease(FinishedImage, Easers::linear, FADE_TIME, [this] { pictureGone(); })->add("alpha", 1, 0);
}

void TraceGame::pictureGone() {
    // Has to come before nextItem, which may set up the next picture in the same members.
    clearPicture();
    Revealing = false;
    nextItem();
}

// Takes down all that belongs to one picture. Each part copes with being absent, so this may run
// when no picture was set up or after an earlier clearing.
void TraceGame::clearPicture() {
    if (FinishedImage) {
        FinishedImage->removeFromParent();
        // An image that owns its page releases it when it leaves the stage; one that never
        // got there still holds it.
        if (auto texture = FinishedImage->texture()) texture->Page->dispose();
        FinishedImage = nullptr;
    }
    for (auto& dot : TracePoints) dot->removeFromParent();
    TracePoints.clear();
    // The loop goes over the addresses of the two members, so setting container to null clears the
    // member itself.
    for (auto* layer : {&StrokeEdges, &LineContainer}) {
        auto& container = *layer;
        if (!container) continue;
        // A copy of the list, since removeChildren empties the container before the strokes are
        // disposed of.
        auto strokes = container->Children;
        container->removeChildren();
        for (auto& stroke : strokes) stroke->dispose();
        container->removeFromParent();
        container = nullptr;
    }
    Stroke.reset();
    // With no current line, touchDown and touchMove return at once.
    CurrLine = nullptr;
    FirstPoint = LastPoint = NextPoint = AltPoint = nullptr;
    Outline.clear();
}

void TraceGame::endGame() {
    // Every item was skipped, so there is nothing to celebrate.
    if (PicturesShown == 0) return nothingToPlay();
    EaseAny::start(GameContainer, Easers::linear, FADE_TIME)->add("alpha", 1, 0);
    // Called as soon as the fade has started, not when it ends.
    finishedGame();
}

} // namespace kiwabi
