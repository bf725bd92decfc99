// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The puzzle game: the picture of an item, on a sky-and-grass background, cut into six
// jigsaw pieces. Three pieces at a time wait at half size in a tray below the frame; the
// child drags one onto the frame, and dropped near its true place it slides in with chimes
// and sparkles while the next waiting piece rises into the freed slot; dropped elsewhere it
// says "wrong" and goes back. Six pieces in place: the item's name, two seconds to look at
// the picture, a fade, and the next item of the collection. Every item comes once, in
// collection order from a random start; then the celebration of the game frame.
//
// The pieces take no touches themselves: the game listens on the stage and finds the piece
// under the finger itself, the nearest one where the tray's pieces overlap.
//
// Each piece's texture is drawn from the off-screen picture (PuzzleSource) through the
// piece's shape as a mask, when the piece is first shown, and the game releases every page
// it made when a picture is done or the game is left.
#include <functional>
#include <memory>
#include <vector>

#include "kiwabi/game/Game.h"
#include "platform/EventDispatcher.h"

namespace glim {
class GlimImage;
class GlimObjectContainer;
class GlimStage;
class TouchEvent;
} // namespace glim
namespace platform::vector {
class Group;
class Node;
} // namespace platform::vector

namespace kiwabi {

class GameItem;
class PuzzleArt;
class PuzzlePiece;

class PuzzleGame : public Game {
public:
    // Snap distance in logical units before the screen's touch scaling.
    static constexpr double NearThreshold = 50;
    // The puzzle is 650 units square: the 512-unit item picture scaled up.
    static constexpr double PICTURE_SCALE = 650.0 / 512;
    static constexpr double FRAME_X = 59, FRAME_Y = 110;
    static constexpr int PIECES = 6;
    static constexpr int TRAY_SLOTS[3] = {140, 370, 600};
    static constexpr int TRAY_Y = 880;
    static constexpr int FIRST_RISE_FROM = 1180; // the first three start below the screen
    static constexpr int REFILL_DROP = 300;      // later ones this far below their slot
    static constexpr double RISE_TIME = 0.4;
    static constexpr double GROW_TIME = 0.1;
    static constexpr double RETURN_TIME = 0.1;
    static constexpr double LAND_TIME = 0.5;
    static constexpr double REFILL_DELAY = 0.5;
    static constexpr double SPARKLE_LIFETIME = 0.1;
    static constexpr double LOOK_TIME = 2;
    static constexpr double FADE_TIME = 0.5;


    explicit PuzzleGame(CollectionPtr collection);
    ~PuzzleGame() override;

    void prePageTurnInit() override;
    void init() override;
    void prePageTurnCleanup() override;
    void cleanup() override;

    double NearThresholdScaleSqr = 0;
    // Pieces in the tray, which can be picked up; a piece leaves when it snaps in.
    std::vector<std::shared_ptr<PuzzlePiece>> Pieces;
    // Pieces not shown yet, shuffled; the next one is taken from the end.
    std::vector<std::shared_ptr<PuzzlePiece>> PendingPieces;
    std::shared_ptr<GameItem> PuzzleItem;
    std::shared_ptr<glim::GlimImage> Frame;
    std::shared_ptr<glim::GlimObjectContainer> PieceHolder;
    // Where the pieces belong (drawn by nobody; for the automation).
    std::shared_ptr<glim::GlimObjectContainer> Places;
    std::shared_ptr<platform::vector::Group> PuzzleSource;
    std::shared_ptr<PuzzlePiece> CurrItem;
    double LastX = 0, LastY = 0;

    bool isListening() const { return Listening; }
    bool isComplete() const { return Complete; }
    // Puzzles completed so far.
    int puzzlesDone() const { return PuzzlesDone; }

    // The touch handlers, at stage coordinates (the stage's listeners call them).
    void touchDown(double stageX, double stageY);
    void touchDrag(double stageX, double stageY);
    // The release, where it happened.
    void touchUp(double stageX, double stageY);

private:
    std::shared_ptr<PuzzleGame> self();
    void makePieces();
    void pictureArrived(std::shared_ptr<platform::vector::Node> picture);
    void showTray();
    void listen(bool on);
    void snap(const std::shared_ptr<PuzzlePiece>& piece);
    void miss(const std::shared_ptr<PuzzlePiece>& piece);
    void refill(int slotX, int slotY);
    void puzzleComplete();
    void fadeOut();
    void nextPuzzle();
    void clearPieces();
    void endGame();

    std::shared_ptr<const PuzzleArt> Art;
    std::weak_ptr<glim::GlimStage> ListeningStage;
    platform::Listener DownListener, DragListener, UpListener;
    bool Listening = false;
    bool Complete = false;
    bool EndWhenTurnedIn = false;
    bool TrayWhenTurnedIn = false;
    bool Ended = false;
    int PuzzlesDone = 0;
};

} // namespace kiwabi
