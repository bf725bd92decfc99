// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The trace game: each picture of the collection in turn shows as a dim black silhouette
// with a ring of dots along its outline. The child puts a finger on any dot and traces from
// dot to dot, either way round or both ways until the two ways meet; each dot reached pops,
// sparkles and disappears, and the finger leaves a blue stroke. When the last dot is gone
// the stroke fades, the silhouette turns into the full-colour picture and its name is said;
// two seconds later the next picture follows, in collection order from a random first one.
// After every picture the celebration of the game frame begins.
//
// Going one way, the hidden starting dot shows again when half of the dots are left and the
// trace ends on it, closing the loop; going both ways, the start is dropped and the trace
// ends where the two ways meet.
//
// Touches arrive on the frame's background layer, which lies at the same origin as
// GameContainer; GameContainer takes none, so touches on the panel reach the listeners.
// Positions below are in GameContainer's units.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kiwabi/game/Game.h"
#include "kiwabi/outline/BitmapTracer.h"
#include "platform/EventDispatcher.h"

namespace glim {
class GlimImage;
class GlimLine;
class GlimObjectContainer;
} // namespace glim
namespace platform::vector {
class Node;
}

namespace kiwabi {

class GameItem;
class TracePoint;
class TraceStroke;

class TraceGame : public Game {
public:
    static constexpr double LINE_WIDTH = 10;
    static constexpr unsigned LINE_POINTS = 200;
    static constexpr std::uint32_t LINE_COLOR = 0x2F7FE8; // a friendly blue
    static constexpr double OUTLINE_SCALE = 1.3671875; // picture units to screen units: 700 / 512
    static constexpr double PICTURE_X = 24, PICTURE_Y = 200, PICTURE_SIZE = 700;
    static constexpr double SILHOUETTE_ALPHA = 0.3;
    static constexpr unsigned POINTS_PER_DOT = 6; // every sixth outline point is a dot
    static constexpr double SPACING = 8;          // outline point spacing in cells, before scaling
    static constexpr double POP_IN_TIME = 0.5, POP_IN_STEP = 0.06;
    static constexpr double START_FADE_TIME = 1;
    static constexpr double SPARKLE_LIFETIME = 0.1, SPARKLE_SCALE = 0.4;
    static constexpr double REVEAL_TIME = 0.5, SHOW_TIME = 2, FADE_TIME = 0.5;
    // Where the dots may lie, so that each dot and its sparkles (about 100 units round it at
    // their scale) stay on the panel (25 to 743 across, 95 to 999 down).
    static constexpr double SAFE_LEFT = 125, SAFE_RIGHT = 643, SAFE_TOP = 195, SAFE_BOTTOM = 899;

    // How a picture's outline is found (BitmapTracer::findOutline); replaceable to play on
    // outlines made by hand.
    using OutlineFinder =
        std::function<std::optional<BitmapTracer::Outline>(const platform::vector::Node& picture, double spacing)>;
    static inline OutlineFinder FindOutline;


    explicit TraceGame(CollectionPtr collection);
    ~TraceGame() override;

    void prePageTurnInit() override;
    void init() override;
    void prePageTurnCleanup() override;
    void cleanup() override;

    // What a touch does, at a point in GameContainer's units.
    void touchDown(double x, double y);
    // A move: the stroke eases toward the finger unless exact (a press, a release).
    void touchMove(double x, double y, bool exact = false);
    // The release: its point is the stroke's last move, exactly where the finger let go.
    void touchUp(double x, double y);

    // Whether the touch listeners are on.
    bool isListening() const;
    bool isRevealing() const { return Revealing; }
    // Points in the stroke since the last dot reached (all its pieces).
    unsigned strokePoints() const;
    // Pictures shown so far (skipped items not counted).
    int picturesShown() const { return PicturesShown; }

    double ScreenScaleFactor = 1;
    double PointScale = 0.35;
    double NearThreshold = 0;
    double NearThresholdScaleSqr = 0;
    double ScaledLineWidth = LINE_WIDTH;

    std::shared_ptr<GameItem> TraceItem;
    BitmapTracer::Outline Outline; // flat x, y list of the current picture's outline
    std::shared_ptr<glim::GlimImage> FinishedImage;
    std::shared_ptr<glim::GlimObjectContainer> LineContainer;
    std::shared_ptr<glim::GlimLine> CurrLine; // the piece of stroke that grows now
    std::shared_ptr<glim::GlimObjectContainer> StrokeEdges; // the strokes' soft edges, beneath them
    std::unique_ptr<TraceStroke> Stroke;
    std::vector<std::shared_ptr<TracePoint>> TracePoints;
    unsigned MidpointIndex = 0;
    std::shared_ptr<TracePoint> FirstPoint, LastPoint, NextPoint, AltPoint;
    double LastCheckpointX = 0, LastCheckpointY = 0;
    bool GoneClockwise = false;        // a dot was reached going backward
    bool GoneCounterclockwise = false; // a dot was reached going forward

private:
    std::shared_ptr<TraceGame> self();
    void preparePicture();
    void pictureArrived(const std::shared_ptr<platform::vector::Node>& picture);
    void skipItem(const char* why);
    void nextItem();
    // How a picture is placed in its 700-unit square: scaled about the picture's origin, then
    // moved, in picture units. Fits the outline into the safe area and moves its points.
    struct Fit {
        double Scale = 1, X = 0, Y = 0;
    };
    static Fit fitOutline(BitmapTracer::Outline& outline);
    void makeDots();
    void showDots();
    void newLine();
    void strokeTo(double qx, double qy, bool exact);
    void listen();
    void stopListening();
    void onDown(platform::Event& e);
    void onDrag(platform::Event& e);
    void onUp(platform::Event& e);
    bool near(const std::shared_ptr<TracePoint>& dot, double x, double y) const;
    int indexOf(const std::shared_ptr<TracePoint>& dot) const;
    void removeDot(const std::shared_ptr<TracePoint>& dot);
    void fanfare(const TracePoint& dot);
    void reached(const std::shared_ptr<TracePoint>& dot, bool forward, double qx, double qy);
    void pictureComplete();
    void fadePicture();
    void pictureGone();
    void clearPicture();
    void endGame();

    bool Listening = false;
    bool Revealing = false;
    bool DotsWhenTurnedIn = false;
    int PicturesShown = 0;
};

} // namespace kiwabi
