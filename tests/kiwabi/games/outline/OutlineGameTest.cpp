// SPDX-License-Identifier: GPL-3.0-or-later
// The outline game played on a real stage: the silhouettes and the drop into the tray, the
// reach of a finger and of a silhouette, wrong drops, touches before play, the end, pictures
// that come late or never, and leaving at any moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "glim/display/GlimImage.h"
#include "glim/events/TouchEvent.h"
#include "glim/input/GlimTouchInput.h"
#include "glim/particles/GlimEmitter.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/outline/OutlineGame.h"
#include "kiwabi/games/outline/OutlineItem.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/easing/Easers.h"

namespace {

using kiwabi::Kiwabi;
using kiwabi::OutlineGame;
using kiwabi::OutlineItem;
using platform::audio::SoundOutput;
using PicturePtr = std::shared_ptr<OutlineItem>;
namespace fs = std::filesystem;

// The fixture's media, except that a parent's pictures are decoded only when the test says
// so (as the app's decoder reports later, off the event thread), and their textures show a
// built-in drawing.
class LateMedia : public kiwabitest::StageMedia {
public:
    // The drawing is held by a bare pointer and not owned, so whatever it points to has to outlive
    // this media.
    LateMedia(glim::GlimStage& stage, const kiwabi::ItemPicture* stand) : StageMedia(stage), Stand(stand) {}

    Texture makeTexture(const kiwabi::ItemImageSource& source, std::function<void(bool)> bound) override {
        if (std::holds_alternative<fs::path>(source))
            return StageMedia::makeTexture(kiwabi::ItemImageSource(Stand), std::move(bound));
        return StageMedia::makeTexture(source, std::move(bound));
    }
    // Nothing is decoded here. The callback is filed under the file name without its extension, so
    // "2.jxr" waits as "2". A second request for the same name replaces the first callback, which
    // is then dropped uncalled.
    void decodePicture(const fs::path& file, std::function<void(Picture)> done) override {
        Pending[file.stem().string()] = std::move(done);
    }
    // Reports the picture of a parent's item: decoded, or none when `ok` is false.
    bool deliver(const std::string& id, bool ok) {
        // A false return means that nobody is waiting for this id, so a test that asserts the
        // result also proves that the game asked for the picture.
        auto it = Pending.find(id);
        if (it == Pending.end()) return false;
        // The callback is taken out and its entry erased before it runs. If it asks for the same
        // picture again, the new request is stored and is not wiped by a later erase.
        auto done = std::move(it->second);
        Pending.erase(it);
        // The callback runs inside this call, so what the game does with the answer can be checked
        // on the very next line of a test.
        done(ok ? builtinPicture(*Stand) : nullptr);
        return true;
    }

    const kiwabi::ItemPicture* Stand;
    std::map<std::string, std::function<void(Picture)>> Pending;
};

class OutlineGameTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        SoundOutput::takePlayed(); // what earlier tests left
        kiwabi::Sounds::init();
        auto animals = builtin("animals");
        ASSERT_TRUE(animals && !animals->Items.empty());
        media = std::make_shared<LateMedia>(*stage, animals->Items[0]->BuiltinImageClass);
        appsupport::openCollections(storage, media);
    }
    void TearDown() override {
        Kiwabi::ScreenSizeFactor = 1;
        FrameFixture::TearDown();
        SoundOutput::close();
    }

    // A parent's item in c: with a picture file (decoded when the media is told) or without.
    void addParentItem(const std::shared_ptr<kiwabi::Collection>& c, const std::string& id, bool withFile) {
        c->UserDir = storage / "collections" / c->ID;
        fs::create_directories(c->UserDir);
        if (withFile) std::ofstream(c->UserDir / (id + ".jxr")) << "picture";
        c->Items.push_back(std::make_shared<kiwabi::GameItem>(id, c));
    }
    // Starts the game as the main menu does; the page is still turning in.
    std::shared_ptr<OutlineGame> launch(const std::shared_ptr<kiwabi::Collection>& c) {
        load(c);
        auto game = std::dynamic_pointer_cast<OutlineGame>(kiwabi::games::launch(1, c));
        EXPECT_TRUE(game);
        return game;
    }
    // Until the page has turned in and the pictures have begun to drop.
    void turnIn() { seconds(0.5), frames(1); }
    // Launched, turned in, dropped, and taking touches.
    std::shared_ptr<OutlineGame> play(const std::shared_ptr<kiwabi::Collection>& c) {
        auto game = launch(c);
        if (!game) return nullptr;
        turnIn();
        seconds(0.5);
        frames(1);
        EXPECT_TRUE(game->isPlaying());
        SoundOutput::takePlayed();
        return game;
    }
    static std::vector<std::string> played() {
        std::vector<std::string> labels;
        for (auto& p : SoundOutput::takePlayed()) labels.push_back(p.label);
        return labels;
    }
    static PicturePtr pictureOf(const OutlineGame& game, const std::string& id) {
        for (auto& p : game.pictures())
            if (p->Item->ID == id) return p;
        return nullptr;
    }
    static std::shared_ptr<glim::GlimImage> silhouetteOf(const OutlineGame& game, const PicturePtr& p) {
        auto it = game.Slots.find(p->Item->ID);
        return it == game.Slots.end() ? nullptr : it->second;
    }
    static bool inPlay(const OutlineGame& game, const PicturePtr& p) {
        return std::find(game.Items.begin(), game.Items.end(), p) != game.Items.end();
    }
    // A finger down at (x, y) of the game's container, moved to (toX, toY) and lifted there.
    void drag(const OutlineGame& game, double x, double y, double toX, double toY) {
        double sx, sy, tx, ty;
        game.GameContainer->localToGlobal(x, y, sx, sy);
        game.GameContainer->localToGlobal(toX, toY, tx, ty);
        press(sx, sy);
        frames(1);
        glim::GlimTouchInput::move(*stage, (sx + tx) / 2, (sy + ty) / 2);
        frames(1);
        glim::GlimTouchInput::move(*stage, tx, ty);
        frames(1);
        release(tx, ty);
        frames(1);
    }
    void dragOnto(const OutlineGame& game, const PicturePtr& p, double toX, double toY) {
        drag(game, p->x(), p->y(), toX, toY);
    }
    // Back to a new menu, which is then taken away so the next game plays alone.
    void leave(const std::shared_ptr<OutlineGame>& game, bool forward = false) {
        game->backToMain(forward);
        seconds(0.6);
        dropMenu();
    }
    void dropMenu() {
        if (!Kiwabi::MainMenuContainer) return;
        Kiwabi::MainMenuContainer->removeFromParent();
        Kiwabi::MainMenuContainer.reset();
        // A new menu holds the shared clock still for its first moments.
        for (int i = 0; i < 60 && zuvo::Time::shared().isPaused(); ++i) frames(1);
    }
    bool stageListens() const {
        return stage->hasEventListener(glim::TouchEvent::DOWN) || stage->hasEventListener(glim::TouchEvent::DRAG) ||
               stage->hasEventListener(glim::TouchEvent::UP);
    }

    std::shared_ptr<LateMedia> media;
};

TEST_F(OutlineGameTest, FourItemsTakeTheFirstFourPlacesOfBothBlocksInIndependentOrders) {
    std::set<std::pair<double, double>> firstFour, trayFour;
    for (int k = 0; k < 4; ++k) {
        auto s = OutlineGame::silhouettePlace(k), t = OutlineGame::trayPlace(k);
        firstFour.insert({s.X, s.Y});
        trayFour.insert({t.X, t.Y});
    }
    EXPECT_EQ(firstFour, (std::set<std::pair<double, double>>{{150, 160}, {370, 160}, {590, 160}, {110, 320}}));
    EXPECT_EQ(trayFour, (std::set<std::pair<double, double>>{{150, 660}, {370, 660}, {590, 660}, {110, 780}}));
    EXPECT_EQ(OutlineGame::silhouettePlace(9).X, 590);
    EXPECT_EQ(OutlineGame::silhouettePlace(9).Y, 480);
    EXPECT_EQ(OutlineGame::trayPlace(6).X, 650);
    EXPECT_EQ(OutlineGame::trayPlace(6).Y, 780);

    auto four = firstItems("animals", 4);
    // Over a few games the tray order differs from the silhouettes' order at least once.
    bool reordered = false;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        zuvo::ZuvoUtil::seedRandom(seed);
        auto game = launch(four);
        ASSERT_TRUE(game);
        ASSERT_EQ(game->Slots.size(), 4u);
        ASSERT_EQ(game->pictures().size(), 4u);
        std::set<std::pair<double, double>> silhouettes;
        for (auto& [id, s] : game->Slots) {
            silhouettes.insert({s->x(), s->y()});
            EXPECT_EQ(s->Represents, "outline silhouette " + id);
            EXPECT_FALSE(s->interactive);
            EXPECT_EQ(s->rotation(), std::round(s->rotation()));
            EXPECT_GE(s->rotation(), -30);
            EXPECT_LT(s->rotation(), 30);
            EXPECT_EQ(s->texture()->Width, 153u);
            EXPECT_DOUBLE_EQ(s->offsetX(), 76.5);
        }
        EXPECT_EQ(silhouettes, firstFour);
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& p = game->pictures()[k];
            auto s = silhouetteOf(*game, p);
            ASSERT_TRUE(s);
            // Made on its own silhouette, turned the same way; its tray place waits.
            EXPECT_EQ(p->x(), s->x());
            EXPECT_EQ(p->y(), s->y());
            EXPECT_EQ(p->rotation(), s->rotation());
            // Its tray place, or near it where it would cover a neighbour.
            EXPECT_NEAR(p->StartX, OutlineGame::trayPlace(int(k)).X, 60);
            EXPECT_NEAR(p->StartY, OutlineGame::trayPlace(int(k)).Y, 60);
            EXPECT_EQ(p->texture(), p->Item->Image);
            EXPECT_DOUBLE_EQ(p->scaleX(), 0.6);
            EXPECT_DOUBLE_EQ(p->offsetX(), 128);
            EXPECT_EQ(p->Represents, "outline picture " + p->Item->ID);
            // Above every silhouette.
            EXPECT_GT(game->GameContainer->getChildIndex(p.get()), 3);
            auto place = OutlineGame::silhouettePlace(int(k));
            reordered = reordered || s->x() != place.X || s->y() != place.Y;
        }
        if (seed > 1) {
            leave(game);
            continue;
        }

        // The drop: linear across, bouncing down, all in half a second, with a pop.
        EXPECT_TRUE(played().empty());
        turnIn();
        EXPECT_EQ(played(), std::vector<std::string>{"pop"});
        PicturePtr p;
        for (auto& q : game->pictures())
            if (q->StartX != silhouetteOf(*game, q)->x()) p = q;
        ASSERT_TRUE(p);
        double x0 = silhouetteOf(*game, p)->x(), y0 = silhouetteOf(*game, p)->y();
        int checked = 0;
        for (int i = 0; i < 40 && p->isMoving(); ++i) {
            frames(1);
            double fx = (p->x() - x0) / (p->StartX - x0), fy = (p->y() - y0) / (p->StartY - y0);
            EXPECT_NEAR(fy, zuvo::Easers::bounce(fx), 1e-9);
            ++checked;
        }
        EXPECT_GE(checked, 25);
        seconds(0.1);
        for (auto& q : game->pictures()) {
            EXPECT_EQ(q->x(), q->StartX);
            EXPECT_EQ(q->y(), q->StartY);
            EXPECT_EQ(q->rotation(), silhouetteOf(*game, q)->rotation());
        }
        leave(game);
    }
    EXPECT_TRUE(reordered);
}

TEST_F(OutlineGameTest, FingerAndSilhouetteReachIsStrictlyInsideFiftyUnitsTimesTheScreenSizeFactor) {
    struct Case {
        double PickDX, PickDY; // where the finger goes down, from the picture's centre
        double DropDX, DropDY; // where the picture's centre is let go, from its silhouette's
        bool Picked, Placed;
        bool Corner = false; // the finger goes down on the picture's empty top-left corner instead
    };
    struct Table {
        double Factor;
        std::vector<Case> Cases;
    };
    const Table tables[] = {
        {1,
         {{0, 0, 0, 0, true, true},
          {0, 0, 49.9, 0, true, true},
          {0, 0, 30, 40, true, false}, // exactly 50 is a miss
          {0, 0, -50.1, 0, true, false},
          {0, 49, 0, 0, true, true},
          // Past the reach and off the drawn part (the picture is clear round its thing).
          {0, 0, 0, 0, false, false, true}}},
        {2, {{0, 0, 0, 0, false, false, true}, {0, 0, 99.9, 0, true, true}, {0, -99, 0, 0, true, true},
             {0, 0, 60, 80, true, false}}},
    };
    for (const auto& table : tables) {
        Kiwabi::ScreenSizeFactor = table.Factor;
        auto game = play(builtin("animals"));
        ASSERT_TRUE(game);
        EXPECT_DOUBLE_EQ(game->NearThresholdScaleSqr, std::pow(50 * table.Factor, 2));
        ASSERT_GE(game->pictures().size(), table.Cases.size());
        for (std::size_t i = 0; i < table.Cases.size(); ++i) {
            const auto& c = table.Cases[i];
            SCOPED_TRACE("factor " + std::to_string(table.Factor) + ", case " + std::to_string(i));
            auto p = game->pictures()[i];
            auto s = silhouetteOf(*game, p);
            ASSERT_TRUE(s);
            double px = p->x() + c.PickDX, py = p->y() + c.PickDY;
            if (c.Corner) {
                double gx, gy;
                p->localToGlobal(4, 4, gx, gy);
                game->GameContainer->globalToLocal(gx, gy, px, py);
                ASSERT_GT(std::hypot(px - p->x(), py - p->y()), 50 * table.Factor);
                for (auto& other : game->Items) ASSERT_FALSE(other->covers(px, py)) << other->Item->ID;
            }
            // Where the picture would be let go had the finger taken it.
            double tx = s->x() + c.DropDX + c.PickDX, ty = s->y() + c.DropDY + c.PickDY;
            drag(*game, px, py, tx, ty);
            EXPECT_FALSE(game->CurrItem);
            auto heard = played();
            if (!c.Picked) {
                EXPECT_EQ(p->x(), p->StartX);
                EXPECT_EQ(p->y(), p->StartY);
                EXPECT_TRUE(heard.empty());
                EXPECT_TRUE(inPlay(*game, p));
            } else if (c.Placed) {
                EXPECT_FALSE(inPlay(*game, p));
                EXPECT_EQ(heard, std::vector<std::string>{p->Item->ID});
                seconds(0.55);
                EXPECT_EQ(p->x(), s->x());
                EXPECT_EQ(p->y(), s->y());
                EXPECT_FALSE(silhouetteOf(*game, p));
            } else {
                EXPECT_TRUE(inPlay(*game, p));
                EXPECT_EQ(heard, std::vector<std::string>{"wrong"});
                seconds(0.55);
                EXPECT_EQ(p->x(), p->StartX);
                EXPECT_EQ(p->y(), p->StartY);
                EXPECT_TRUE(silhouetteOf(*game, p));
            }
        }
        leave(game);
    }
}

TEST_F(OutlineGameTest, APictureTakesAPressAnywhereOnItsDrawnPartAndTrayPicturesKeepApart) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        for (const char* id : {"numbers", "animals", "vehicles"}) {
            SCOPED_TRACE(std::string(id) + " seed " + std::to_string(seed));
            zuvo::ZuvoUtil::seedRandom(seed);
            auto game = play(builtin(id));
            ASSERT_TRUE(game);
            const auto& all = game->pictures();
            ASSERT_GE(all.size(), 6u);
            // In the tray no picture's drawn part covers another's, and all stay on the panel.
            for (std::size_t i = 0; i < all.size(); ++i) {
                auto a = all[i]->footprintAt(all[i]->x(), all[i]->y());
                EXPECT_GE(a.left(), OutlineGame::TRAY_LEFT - 1e-6);
                EXPECT_LE(a.right(), OutlineGame::TRAY_RIGHT + 1e-6);
                EXPECT_GE(a.top(), OutlineGame::TRAY_TOP - 1e-6);
                EXPECT_LE(a.bottom(), OutlineGame::TRAY_BOTTOM + 1e-6);
                for (std::size_t j = i + 1; j < all.size(); ++j)
                    EXPECT_FALSE(OutlineItem::overlap(*all[i], all[i]->x(), all[i]->y(), *all[j], all[j]->x(),
                                                      all[j]->y()))
                        << all[i]->Item->ID << " and " << all[j]->Item->ID;
            }
            // A press near the far end of the drawn part takes the picture, past the centre's
            // reach (the top of a tall "1").
            auto p = all[0];
            ASSERT_TRUE(p->DrawnMask);
            const auto& box = p->DrawnMask->Opaque;
            double far[2] = {box.x + box.width / 2, box.y + 6};
            if (box.width > box.height) far[0] = box.x + 6, far[1] = box.y + box.height / 2;
            // The cell under it must be drawn: walk in until one is.
            double gx, gy, x = 0, y = 0;
            for (int step = 0; step < 20; ++step) {
                p->localToGlobal(far[0], far[1], gx, gy);
                game->GameContainer->globalToLocal(gx, gy, x, y);
                if (p->covers(x, y)) break;
                (box.width > box.height ? far[0] : far[1]) += 4;
            }
            ASSERT_TRUE(p->covers(x, y));
            EXPECT_GT(std::hypot(x - p->x(), y - p->y()), 50) << "beyond the old reach";
            double sx, sy;
            game->GameContainer->localToGlobal(x, y, sx, sy);
            press(sx, sy);
            frames(1);
            EXPECT_EQ(game->CurrItem, p);
            release(sx, sy);
            frames(1);
            leave(game);
        }
    }
}

TEST(OutlineItemMask, DrawnPartsMeetOnlyWhereTheirCellsDoTurnedAsTheyStand) {
    // A picture whose drawn part is a bar 128 units wide, 32 tall, across its middle: at 0.6
    // it stands 76.8 x 19.2 round the picture's centre.
    kiwabi::BitmapTracer::Grid grid(256 * 256, 0);
    for (int y = 112; y < 144; ++y)
        for (int x = 64; x < 192; ++x) grid[std::size_t(y) * 256 + x] = 255;
    auto mask = OutlineItem::Mask::fromGrid(grid);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->Opaque, (glim::Rectangle{64, 112, 128, 32}));
    OutlineItem a(nullptr), b(nullptr);
    a.DrawnMask = b.DrawnMask = mask;
    struct Case {
        double BX, BY, BRotation;
        bool Meet;
    };
    for (Case c : {Case{70, 0, 0, true}, Case{80, 0, 0, false}, Case{0, 18, 0, true}, Case{0, 22, 0, false},
                   // Upright, b's bar crosses a's from 38 units off centre; not from 50.
                   Case{30, 0, 90, true}, Case{50, 0, 90, false}, Case{0, 30, 90, true}, Case{0, 60, 90, false}}) {
        SCOPED_TRACE(::testing::Message() << c.BX << ", " << c.BY << " turned " << c.BRotation);
        b.setRotation(c.BRotation);
        EXPECT_EQ(OutlineItem::overlap(a, 300, 300, b, 300 + c.BX, 300 + c.BY), c.Meet);
        EXPECT_EQ(OutlineItem::overlap(b, 300 + c.BX, 300 + c.BY, a, 300, 300), c.Meet);
    }
    // A press takes it on the bar and a finger's slack round it, not on the empty square.
    a.setX(300);
    a.setY(300);
    a.setOffsetX(128);
    a.setOffsetY(128);
    a.setScaleX(0.6);
    a.setScaleY(0.6);
    EXPECT_TRUE(a.covers(300 + 36, 300));
    EXPECT_TRUE(a.covers(300, 300 + 15));
    EXPECT_FALSE(a.covers(300, 300 + 30));
    EXPECT_FALSE(a.covers(300 + 60, 300 + 60));
}

TEST_F(OutlineGameTest, PictureOnAnotherSilhouetteGoesBackAndCanBeTakenAgainOnTheWay) {
    auto game = play(firstItems("fruit", 3));
    ASSERT_TRUE(game);
    auto a = game->pictures()[0], b = game->pictures()[1];
    auto sa = silhouetteOf(*game, a), sb = silhouetteOf(*game, b);

    // Held, it is drawn above everything else.
    double sx, sy;
    game->GameContainer->localToGlobal(a->x(), a->y(), sx, sy);
    press(sx, sy);
    frames(1);
    EXPECT_EQ(game->CurrItem, a);
    EXPECT_EQ(game->GameContainer->getChildIndex(a.get()), game->GameContainer->numChildren() - 1);
    // The silhouette's coordinates are used as stage coordinates, which is right only while the
    // container's units are the stage's. The position checks that follow depend on it.
    glim::GlimTouchInput::move(*stage, sb->x(), sb->y());
    frames(1);
    EXPECT_EQ(a->x(), sb->x());
    EXPECT_EQ(a->y(), sb->y());
    EXPECT_DOUBLE_EQ(a->scaleX(), 0.6);
    release(sb->x(), sb->y());
    frames(1);

    // Right on another item's silhouette: a miss.
    EXPECT_EQ(played(), std::vector<std::string>{"wrong"});
    EXPECT_FALSE(game->CurrItem);
    EXPECT_TRUE(inPlay(*game, a));
    EXPECT_EQ(game->Slots.size(), 3u);
    seconds(0.55);
    EXPECT_EQ(a->x(), a->StartX);
    EXPECT_EQ(a->y(), a->StartY);

    // Taken again while it slides back, it stays under the finger.
    dragOnto(*game, a, 384, 560);
    EXPECT_EQ(played(), std::vector<std::string>{"wrong"});
    // Stops partway through the slide back. The ASSERT on y makes sure that the picture has not
    // arrived yet, or the next press would test nothing new.
    seconds(0.2);
    double x = a->x(), y = a->y();
    ASSERT_NE(y, a->StartY);
    game->GameContainer->localToGlobal(x, y, sx, sy);
    press(sx, sy);
    frames(1);
    glim::GlimTouchInput::move(*stage, sx + 10, sy);
    // Ten frames with the finger still: a slide that went on after the press would have pulled the
    // picture away by now.
    frames(10);
    EXPECT_EQ(a->x(), x + 10);
    EXPECT_EQ(a->y(), y);
    // No move to the silhouette comes first. The picture has to be judged by where the finger
    // lifts, not by where it was last dragged.
    release(sa->x(), sa->y());
    frames(1);
    EXPECT_FALSE(inPlay(*game, a)) << "let go on its own silhouette";
    EXPECT_EQ(played(), std::vector<std::string>{a->Item->ID});

    // A press on another picture while one is held (its release never came, outside the
    // window): the held one goes back to the tray, the new one follows the finger.
    auto c = game->pictures()[2];
    game->GameContainer->localToGlobal(b->x(), b->y(), sx, sy);
    press(sx, sy);
    frames(1);
    glim::GlimTouchInput::move(*stage, sx, sy - 150);
    frames(1);
    ASSERT_EQ(game->CurrItem, b);
    game->GameContainer->localToGlobal(c->x(), c->y(), sx, sy);
    press(sx, sy);
    frames(1);
    EXPECT_EQ(game->CurrItem, c);
    seconds(0.55);
    EXPECT_EQ(b->x(), b->StartX);
    EXPECT_EQ(b->y(), b->StartY);
    // Being replaced by another picture is not a wrong drop, so the one sent back makes no sound.
    EXPECT_TRUE(played().empty());
}

TEST_F(OutlineGameTest, TouchesBeforePlayStartsDoNothing) {
    auto game = launch(firstItems("vehicles", 2));
    ASSERT_TRUE(game);
    auto p = game->pictures()[0];
    auto s = silhouetteOf(*game, p);
    // While the page turns in, and in the first half second after.
    for (double wait : {0.2, 0.35, 0.2}) {
        // The waits add up to 0.75 s and the three drags take a few frames each, which stays short
        // of the half second turn plus the half second drop. The three tries fall in the turn,
        // then twice in the drop.
        seconds(wait);
        EXPECT_FALSE(game->isPlaying());
        dragOnto(*game, p, s->x() + 200, s->y() + 100);
        EXPECT_FALSE(game->CurrItem);
        EXPECT_TRUE(inPlay(*game, p));
        EXPECT_NE(p->x(), s->x() + 200);
        auto heard = played();
        // Just "wrong" is counted, because the pop of the drop falls into this time and is rightly
        // heard.
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "wrong"), 0);
    }
    EXPECT_FALSE(game->isPlaying());
    for (int i = 0; i < 10 && !game->isPlaying(); ++i) frames(1);
    EXPECT_TRUE(game->isPlaying());
    frames(1);
    EXPECT_EQ(p->x(), p->StartX) << "the drop ended where it was going";
    EXPECT_EQ(p->y(), p->StartY);
    // The same kind of drag that did nothing before now places the picture, so the earlier tries
    // failed for their timing and not for their aim.
    dragOnto(*game, p, s->x(), s->y());
    EXPECT_FALSE(inPlay(*game, p));
}

TEST_F(OutlineGameTest, LastTwoPlacedWithinHalfASecondEndTheGameOnce) {
    auto game = play(firstItems("animals", 2));
    ASSERT_TRUE(game);
    auto a = game->pictures()[0], b = game->pictures()[1];
    auto sa = silhouetteOf(*game, a), sb = silhouetteOf(*game, b);
    // The test holds the texture itself, since the silhouette lets go of it later and its page
    // must still be looked at then.
    auto textureA = sa->texture();
    auto bound = [&textureA] {
        return std::any_of(textureA->Page->Bindings.begin(), textureA->Page->Bindings.end(),
                           [](auto& b) { return bool(b); });
    };
    // The page has to be bound at the start, otherwise finding it unbound later would prove
    // nothing.
    ASSERT_TRUE(textureA && bound());

    dragOnto(*game, a, sa->x(), sa->y());
    std::vector<std::shared_ptr<glim::GlimEmitter>> sparkles;
    for (auto& child : game->GameContainer->Children)
        if (auto e = std::dynamic_pointer_cast<glim::GlimEmitter>(child)) sparkles.push_back(e);
    ASSERT_EQ(sparkles.size(), 1u);
    EXPECT_EQ(sparkles[0]->x(), sa->x());
    EXPECT_EQ(sparkles[0]->y(), sa->y());
    EXPECT_DOUBLE_EQ(sparkles[0]->Lifetime, 0.1);
    EXPECT_EQ(a->Represents, "outline picture " + a->Item->ID + " placed");
    seconds(0.2);
    dragOnto(*game, b, sb->x(), sb->y());
    EXPECT_EQ(played(), (std::vector<std::string>{a->Item->ID, b->Item->ID}));
    // No picture is left to place, yet the game goes on: its end hangs on the silhouettes going,
    // not on this list.
    EXPECT_TRUE(game->Items.empty());

    // a's silhouette goes half a second after its drop, with its texture page.
    seconds(0.25);
    // b was let go 0.2 s and a few frames after a. Another 0.25 s takes a past its half second
    // while b is still short of its own.
    EXPECT_FALSE(silhouetteOf(*game, a));
    EXPECT_FALSE(sa->parent());
    EXPECT_FALSE(sa->texture());
    EXPECT_FALSE(bound());
    EXPECT_TRUE(silhouetteOf(*game, b));
    seconds(0.3);
    EXPECT_TRUE(game->Slots.empty());
    // 1.5 seconds after the later silhouette went, not after the first.
    seconds(1.35);
    // Counted from the first silhouette, the 1.5 seconds would be over by now. Counted from the
    // second they are not, so this tells the two apart.
    EXPECT_FALSE(game->isCelebrating());
    seconds(0.2);
    EXPECT_TRUE(game->isCelebrating());
    EXPECT_LT(game->GameContainer->alpha, 1);
    seconds(0.5);
    EXPECT_EQ(game->GameContainer->alpha, 0);
    seconds(2);
    auto heard = played();
    // Two seconds more give a second end, had both drops started one, the time to be heard.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "fanfare"), 1);
    EXPECT_TRUE(game->dancer());
}

TEST_F(OutlineGameTest, ItemsWithoutAPictureAreLeftOutAndLatePicturesDropInWhenTheyCome) {
    auto c = firstItems("food", 2);
    // Renamed before the items are added, since their folder takes its name from this ID.
    c->ID = "mixed";
    addParentItem(c, "1", false); // no picture file: none at once
    addParentItem(c, "2", true);  // decoded late
    addParentItem(c, "3", true);  // decoded late, but fails
    auto game = launch(c);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->Slots.size(), 2u);
    // The two built-in items have silhouettes already, but no picture is made while an answer
    // about another item is still awaited.
    EXPECT_FALSE(game->ItemsMade);
    turnIn();
    seconds(0.3);
    EXPECT_TRUE(game->pictures().empty());
    EXPECT_TRUE(played().empty()) << "nothing drops before the pictures are made";

    // A failed picture counts as an answer too. One request is still open after it, so the game
    // keeps waiting, and the next answer is the last.
    ASSERT_TRUE(media->deliver("3", false));
    EXPECT_FALSE(game->ItemsMade);
    ASSERT_TRUE(media->deliver("2", true));
    ASSERT_TRUE(game->ItemsMade);
    EXPECT_EQ(game->Slots.size(), 3u);
    EXPECT_EQ(game->Slots.count("1") + game->Slots.count("3"), 0u);
    ASSERT_EQ(game->pictures().size(), 3u);
    EXPECT_FALSE(pictureOf(*game, "1"));
    EXPECT_FALSE(pictureOf(*game, "3"));
    // They drop at once, and play follows half a second later.
    frames(1);
    EXPECT_EQ(played(), std::vector<std::string>{"pop"});
    auto late = pictureOf(*game, "2");
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->isMoving());
    EXPECT_FALSE(game->isPlaying());
    seconds(0.5);
    frames(1);
    EXPECT_TRUE(game->isPlaying());
    EXPECT_EQ(late->y(), late->StartY);

    // Each silhouette is looked up just before its own drag, while its slot still exists, since a
    // slot goes only after its picture has been placed.
    for (auto& p : game->pictures()) dragOnto(*game, p, silhouetteOf(*game, p)->x(), silhouetteOf(*game, p)->y());
    EXPECT_TRUE(game->Items.empty());
    // Half a second for the last silhouette to go and 1.5 seconds after that, with a little to
    // spare.
    seconds(2.1);
    EXPECT_TRUE(game->isCelebrating());
}

TEST_F(OutlineGameTest, BackAtAnyMomentRemovesTheListenersAndEverySilhouette) {
    enum Moment { TurningIn, Dropping, Holding, Ending, WaitingForAPicture };
    for (Moment moment : {TurningIn, Dropping, Holding, Ending, WaitingForAPicture}) {
        SCOPED_TRACE("moment " + std::to_string(int(moment)));
        auto c = firstItems("winter", 3);
        c->ID = "winter-" + std::to_string(int(moment));
        if (moment == WaitingForAPicture) addParentItem(c, "1", true);
        auto game = launch(c);
        ASSERT_TRUE(game);
        std::vector<std::shared_ptr<glim::GlimImage>> silhouettes;
        for (auto& [id, s] : game->Slots) silhouettes.push_back(s);
        ASSERT_EQ(silhouettes.size(), 3u);

        if (moment == Dropping || moment == WaitingForAPicture) turnIn();
        if (moment == Holding || moment == Ending) {
            turnIn();
            seconds(0.5);
            frames(1);
            ASSERT_TRUE(game->isPlaying());
            auto p = game->pictures()[0];
            double sx, sy;
            game->GameContainer->localToGlobal(p->x(), p->y(), sx, sy);
            press(sx, sy);
            frames(1);
            glim::GlimTouchInput::move(*stage, sx + 30, sy - 30);
            frames(1);
            ASSERT_EQ(game->CurrItem, p);
        }
        if (moment == Ending) {
            release(silhouetteOf(*game, game->pictures()[0])->x(), silhouetteOf(*game, game->pictures()[0])->y());
            frames(1);
            for (auto& p : game->pictures())
                if (inPlay(*game, p)) dragOnto(*game, p, silhouetteOf(*game, p)->x(), silhouetteOf(*game, p)->y());
            ASSERT_TRUE(game->Items.empty());
            seconds(1);
            ASSERT_TRUE(game->Slots.empty());
        }
        EXPECT_EQ(stageListens(), moment == Holding || moment == Ending);

        ASSERT_TRUE(Kiwabi::BackButtonHandler);
        Kiwabi::BackButtonHandler();
        EXPECT_FALSE(stageListens());
        // Nothing that was pending comes back: no play, no end, no late silhouette going.
        EXPECT_EQ(game->pendingCalls(), 0u);
        if (moment == Holding) release(0, 0);
        if (moment == WaitingForAPicture) ASSERT_TRUE(media->deliver("1", true));
        seconds(0.6);
        EXPECT_FALSE(Kiwabi::CurrentGame);
        EXPECT_TRUE(Kiwabi::MainMenuContainer);
        EXPECT_TRUE(game->Slots.empty());
        for (auto& s : silhouettes) {
            EXPECT_FALSE(s->parent());
            EXPECT_FALSE(s->texture()) << "its page is released";
        }
        EXPECT_FALSE(stageListens());
        frames(1);
        EXPECT_FALSE(game->isPlaying());
        EXPECT_FALSE(game->isCelebrating());
        EXPECT_FALSE(game->ItemsMade && moment == WaitingForAPicture);
        auto heard = played();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "fanfare"), 0) << ::testing::PrintToString(heard);
        dropMenu();
    }
}

} // namespace
