// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outline game: up to ten light-grey dashed silhouettes, each tilted at random, in the
// upper part of the panel, and the matching pictures, tilted the same way, in a tray below.
// The child drags each picture onto its own silhouette: close enough, it slides into place
// with sparkles while its name plays, and the silhouette underneath goes half a second
// later; anywhere else it plays "wrong" and slides back to the tray. 1.5 seconds after the
// last silhouette has gone the pieces fade and the celebration begins.
//
// The pictures are made on their silhouettes once every silhouette exists, and drop into
// the tray when the page has turned in (or at once, when a parent's pictures come later).
// An item whose picture cannot be had gets neither a silhouette nor a picture; with none
// at all the game ends as soon as it would start.
//
// Pictures and silhouettes take no touches: the game listens on the stage and picks the
// picture under the finger itself (on its drawn part or near its centre, the nearest of
// several). In the tray, pictures are pushed apart where they would cover each other. The automation sees a silhouette as ID
// "OutlineSilhouette:<item ID>", standing for "outline silhouette <item ID>".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kiwabi/game/Game.h"
#include "kiwabi/games/outline/OutlineItem.h"
#include "platform/EventDispatcher.h"
#include "zuvo/MultiWait.h"

namespace glim {
class GlimImage;
}
namespace platform::vector {
class Node;
class Shape;
} // namespace platform::vector

namespace kiwabi {

class GameItem;
class OutlineItem;

class OutlineGame : public Game {
public:
    // Pick-up and drop distance, centre to centre, before screen scaling.
    static constexpr double NearThreshold = 50;
    static constexpr int PLACES = 10;
    static constexpr double SHAPE_SCALE = 0.3;              // silhouette drawing, of the picture's 512 units
    static constexpr double SHAPE_SIZE = 512 * SHAPE_SCALE; // 153.6, the same as a picture at 0.6 of 256
    static constexpr int MAX_TILT = 30;                     // degrees, either way
    static constexpr double DROP_TIME = 0.5;                // into the tray
    static constexpr double PLAY_DELAY = 0.5;               // from the drop to the first touch taken
    static constexpr double SLIDE_TIME = 0.5;               // onto the silhouette or back to the tray
    static constexpr double SILHOUETTE_DELAY = 0.5;         // from a good drop to its silhouette going
    static constexpr double END_DELAY = 1.5;                // from the last silhouette going to the end
    static constexpr double FADE_TIME = 0.5;
    static constexpr double SPARKLE_LIFETIME = 0.1;
    // The tray's area, which pictures pushed apart stay in, and the room left between them.
    static constexpr double TRAY_LEFT = 24, TRAY_RIGHT = 744, TRAY_TOP = 570, TRAY_BOTTOM = 1000;
    static constexpr double TRAY_STEP = 6; // how far two pictures that meet are pushed apart each round
    static constexpr int TRAY_ROUNDS = 60;

    struct Place {
        double X, Y;
    };
    // Place k (0 to 9, in reading order) of the silhouettes and of the tray: rows of three,
    // four and three.
    static Place silhouettePlace(int k);
    static Place trayPlace(int k);


    // The grey dashed silhouette of a picture, in the picture's own 512-unit coordinates.
    static std::shared_ptr<platform::vector::Shape> makeOutlineShape(const platform::vector::Node& source);

    explicit OutlineGame(CollectionPtr collection);
    ~OutlineGame() override;

    void prePageTurnInit() override;
    void init() override;
    void prePageTurnCleanup() override;
    void cleanup() override;

    // (NearThreshold x ScreenSizeFactor)^2.
    double NearThresholdScaleSqr = NearThreshold * NearThreshold;
    // The silhouette of each item not placed yet, by item ID.
    std::map<std::string, std::shared_ptr<glim::GlimImage>> Slots;
    // The pictures not placed yet; made once every silhouette exists (ItemsMade).
    std::vector<std::shared_ptr<OutlineItem>> Items;
    bool ItemsMade = false;
    // The picture under the finger.
    std::shared_ptr<OutlineItem> CurrItem;
    double LastX = 0, LastY = 0;
    zuvo::MultiWait ShapeWaiter;

    // Every picture made, placed or not, in tray order.
    const std::vector<std::shared_ptr<OutlineItem>>& pictures() const { return Pictures; }
    // Whether touches are taken (from half a second after the drop into the tray).
    bool isPlaying() const { return Listening; }

private:
    std::shared_ptr<OutlineGame> self();
    void makeSilhouette(int k, const std::shared_ptr<GameItem>& item);
    void silhouetteArrived(int k, const std::shared_ptr<GameItem>& item,
                           const std::shared_ptr<platform::vector::Node>& picture);
    void shapesMade();
    void spreadTray(const std::vector<std::shared_ptr<OutlineItem>>& pictures);
    void startPlay();
    void startListening();
    void stopListening();
    void touchDown(platform::Event& e);
    void touchDrag(platform::Event& e);
    void touchUp(platform::Event& e);
    bool toLocal(platform::Event& e, double& x, double& y);
    void placed(const std::shared_ptr<OutlineItem>& item, const std::shared_ptr<glim::GlimImage>& silhouette);
    void missed(const std::shared_ptr<OutlineItem>& item);
    void removeSilhouette(const std::string& id);
    void endGame();
    platform::Listener listener(void (OutlineGame::*handler)(platform::Event&));

    std::vector<std::shared_ptr<GameItem>> Selection;
    // Where each item's picture is drawn, by item ID, until its picture is made.
    std::map<std::string, std::shared_ptr<const OutlineItem::Mask>> Masks;
    std::vector<std::shared_ptr<OutlineItem>> Pictures;
    bool PageTurned = false;
    bool Started = false;
    bool Listening = false;
};

} // namespace kiwabi
