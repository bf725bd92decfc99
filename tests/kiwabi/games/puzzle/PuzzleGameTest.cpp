// SPDX-License-Identifier: GPL-3.0-or-later
// The puzzle game played on a real stage: the pieces and the pixels they cut, the tray, picking
// up, the snap distance, refills and completion, the order of the pictures, pictures that
// cannot be had, and leaving at any moment without leaving a listener or a texture behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "glim/display/GlimImage.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/games/Games.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/games/puzzle/PuzzleGame.h"
#include "kiwabi/games/puzzle/PuzzlePiece.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/Console.h"

namespace {

using kiwabi::Kiwabi;
using kiwabi::PuzzleGame;
using kiwabi::PuzzlePiece;
using platform::audio::SoundOutput;
using PiecePtr = std::shared_ptr<PuzzlePiece>;

// The item's ID is appended straight after the trailing space, and the test compares the whole
// text, so a change of wording in the game's warning has to be made here too.
const std::string SKIPPED = "Couldn't get the picture of item, skipping it: ";

// The stage, the clock and the touches come from FrameFixture; this class adds a silent sound
// output, a record of warnings and the moves of a player. The tests step time with frames() and
// seconds(), then read the game's own fields. The sounds are read through played(), which empties
// the record, so what a test hears depends on when it last asked.
class PuzzleGameTest : public kiwabitest::FrameFixture {
protected:
    // The base class has its own ASSERTs, and a failed one returns only from the function it
    // stands in. Without the check after it, the set-up would go on with a stage that may not be
    // there.
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        kiwabi::Sounds::init();
        // The app's own atlas pages live as long as the app: bound now, they are not counted
        // among the pages a game makes and must release.
        for (auto& page : kiwabi::Images::Pages)
            if (page) page->bind(*stage);
        // The hook is static and holds this fixture by pointer, so TearDown has to clear it before
        // the fixture goes. Only messages of level 1 are kept.
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            if (level == 1) Warnings.push_back(text);
        };
    }
    // ScreenSizeFactor is static as well: the drop tests set it to 2, and without the reset the
    // next test would snap at the wrong distance.
    void TearDown() override {
        zuvo::Console::LogHook = nullptr;
        Kiwabi::ScreenSizeFactor = 1;
        FrameFixture::TearDown();
        SoundOutput::close();
    }

    // A parent's item whose picture file is gone.
    std::shared_ptr<kiwabi::GameItem> lostItem(const std::shared_ptr<kiwabi::Collection>& owner,
                                               const std::string& id) {
        // This changes the collection that is passed in, not only the new item: its UserDir now
        // names a folder that is not created here. The item is not added to the collection; the
        // caller does that.
        owner->UserDir = storage / "lost";
        return std::make_shared<kiwabi::GameItem>(id, owner);
    }
    // Starts the game as the main menu does and runs until the page has turned in and the
    // first three pieces have risen into the tray.
    std::shared_ptr<PuzzleGame> start(const std::shared_ptr<kiwabi::Collection>& c) {
        // Puts the collection on the stage, launches game 2 and casts it. The check is an EXPECT
        // because an ASSERT cannot stand in a function that returns a value; a null game therefore
        // reaches the caller, who has to ASSERT it.
        load(c);
        auto game = std::dynamic_pointer_cast<PuzzleGame>(kiwabi::games::launch(2, c));
        EXPECT_TRUE(game);
        seconds(0.5);
        frames(1);
        // Throws away the sounds of the start, so that the first played() of a test holds only
        // what the test itself caused.
        SoundOutput::takePlayed();
        return game;
    }
    // Taking the sounds also clears them: each call gives the labels since the last one, in order.
    // A call whose result is ignored serves to start afresh.
    static std::vector<std::string> played() {
        std::vector<std::string> labels;
        for (auto& p : SoundOutput::takePlayed()) labels.push_back(p.label);
        return labels;
    }
    // Picks the piece up where it lies, drags it to (x, y) and lets go, one frame each.
    void drag(const PiecePtr& piece, double x, double y) {
        // The game keeps the distance between finger and piece while it drags. Pressing on the
        // piece's own origin makes that distance zero, so the piece is let go at exactly (x, y).
        // The frame after each touch lets the game act on it before the next one comes.
        press(piece->x(), piece->y());
        frames(1);
        move(x, y);
        frames(1);
        release(x, y);
        frames(1);
    }
    void move(double x, double y) { glim::GlimTouchInput::move(*stage, x, y); }
    void place(const PiecePtr& piece) { drag(piece, piece->TargetX, piece->TargetY); }
    // Every piece of the current picture into its place, the next as soon as one is in the tray.
    void solve(PuzzleGame& game) {
        // The bound keeps a game that never completes from hanging the run. An empty tray only
        // means that a refill or the completion is still to come, so a frame is passed and the
        // tray looked at again.
        for (int i = 0; i < 600 && !game.isComplete(); ++i) {
            if (game.Pieces.empty()) {
                frames(1);
                continue;
            }
            place(game.Pieces.front());
        }
        // A failure here returns from solve() only; the calling test goes on.
        ASSERT_TRUE(game.isComplete());
    }
    bool listening() const {
        using glim::TouchEvent;
        // One leftover listener of the three is enough for true, so a false result speaks for all
        // of them. It asks the stage and not the game, so a listener put there by something else
        // would count too.
        return stage->hasEventListener(TouchEvent::DOWN) || stage->hasEventListener(TouchEvent::DRAG) ||
               stage->hasEventListener(TouchEvent::UP);
    }
    // A piece in place leaves the game's Pieces but stays a child of PieceHolder, so the holder is
    // read here instead. Waiting pieces have no parent and are added from their own list, which is
    // why none appears twice: at the start 3 shown and 3 waiting give 6.
    static std::vector<PiecePtr> allPieces(const PuzzleGame& game) {
        std::vector<PiecePtr> all;
        for (auto& child : game.PieceHolder->Children)
            if (auto p = std::dynamic_pointer_cast<PuzzlePiece>(child)) all.push_back(p);
        all.insert(all.end(), game.PendingPieces.begin(), game.PendingPieces.end());
        return all;
    }

    std::vector<std::string> Warnings;
};

TEST_F(PuzzleGameTest, FrameAndTrayOfThreeHalfSizePiecesThatRiseIntoTheirSlots) {
    auto fruit = builtin("fruit");
    ASSERT_TRUE(fruit);
    load(fruit);
    // Launched directly and not through start(), which would run past the page turn that this test
    // looks into.
    auto game = std::dynamic_pointer_cast<PuzzleGame>(kiwabi::games::launch(2, fruit));
    ASSERT_TRUE(game);
    // Built while the page turns in: the frame, the places, the holder of the pieces.
    ASSERT_TRUE(game->Frame);
    EXPECT_DOUBLE_EQ(game->Frame->x(), 59);
    EXPECT_DOUBLE_EQ(game->Frame->y(), 110);
    EXPECT_FALSE(game->Frame->Smoothing);
    EXPECT_EQ(game->Frame->Texture->Width, 650u);
    EXPECT_EQ(game->Frame->Texture->Height, 650u);
    // A reference, so it follows the container as children come and go. The order is the drawing
    // order: the frame at the bottom, the pieces on top.
    auto& layer = game->GameContainer->Children;
    ASSERT_EQ(layer.size(), 3u);
    EXPECT_EQ(layer[0], game->Frame);
    EXPECT_EQ(layer[2], game->PieceHolder);
    EXPECT_FALSE(game->GameContainer->interactive);
    // The picture being played still counts as left; the number drops only when it is finished.
    EXPECT_EQ(game->roundLeft(), fruit->Items.size());
    EXPECT_EQ(game->PuzzleItem, fruit->Items[std::size_t(game->roundIndex())]);
    EXPECT_EQ(game->PendingPieces.size(), 3u);
    ASSERT_EQ(game->Pieces.size(), 3u);
    // The tray rises once the page is in, where the child sees it.
    seconds(0.45);
    // 1180 is 300 below the tray's line at 880.
    for (auto& p : game->Pieces) EXPECT_EQ(p->y(), 1180) << "below the screen while the page turns";
    EXPECT_FALSE(game->isListening());
    // The turn ends a few frames after the 0.45 s. Stepping up to it one frame at a time catches
    // the moment when the pieces have not yet risen.
    for (int i = 0; i < 10 && !game->isTurnedIn(); ++i) frames(1);
    ASSERT_TRUE(game->isTurnedIn());
    EXPECT_TRUE(game->isListening());
    frames(2);
    for (auto& p : game->Pieces) EXPECT_GT(p->y(), 880) << "on its way up";
    EXPECT_LT(game->Pieces[0]->y(), 1180);

    seconds(0.4);
    std::set<int> numbers;
    std::vector<double> xs;
    for (auto& p : game->Pieces) {
        xs.push_back(p->x());
        EXPECT_DOUBLE_EQ(p->y(), 880);
        // StartX and StartY are the slot a piece goes back to after a wrong drop, so they must
        // match where it came to rest.
        EXPECT_EQ(p->StartX, int(p->x()));
        EXPECT_EQ(p->StartY, 880);
        EXPECT_DOUBLE_EQ(p->scaleX(), 0.5);
        EXPECT_DOUBLE_EQ(p->scaleY(), 0.5);
        EXPECT_TRUE(p->Image->Smoothing);
        numbers.insert(p->number());
        EXPECT_EQ(p->Represents,
                  "puzzle piece " + std::to_string(p->number()) + " of " + game->PuzzleItem->ID + " in tray");
        // The picture is centred on the piece's origin; the hit box is half the piece at tray size.
        const auto& t = p->Image->Texture;
        // The halving is done in whole numbers: a texture 301 wide would have its left edge at
        // -150, and a hit box of int(301 * 0.25) = 75 to each side.
        EXPECT_DOUBLE_EQ(p->Image->x() + t->OffsetX, -double(t->Width / 2));
        EXPECT_EQ(p->HalfWidth, int(t->Width * 0.25));
        EXPECT_EQ(p->HalfHeight, int(t->Height * 0.25));
        // Each place is found by a name made of the item's ID and the piece's number. It must lie
        // at the piece's target, or the child would see the gap in one spot and the piece snap to
        // another.
        auto placeNode =
            game->Places->findChild("PuzzlePlace:" + game->PuzzleItem->ID + ":" + std::to_string(p->number()));
        ASSERT_TRUE(placeNode);
        EXPECT_DOUBLE_EQ(placeNode->x(), p->TargetX);
        EXPECT_DOUBLE_EQ(placeNode->y(), p->TargetY);
    }
    // The slots are 230 apart, and the list runs from left to right.
    EXPECT_EQ(xs, (std::vector<double>{140, 370, 600}));
    EXPECT_EQ(numbers.size(), 3u);
    for (auto& p : game->PendingPieces) EXPECT_FALSE(p->parent()) << "pending pieces are not shown";
    auto shotTray = shot("puzzle-tray");
}

TEST_F(PuzzleGameTest, SixPieceTexturesTogetherAreThePictureWithNoGapAndNoOverlap) {
    // With a single item the random start has no choice, so Items[0] further down is surely the
    // picture that was cut.
    auto animals = firstItems("animals", 1);
    auto game = start(animals);
    ASSERT_TRUE(game);
    auto pieces = allPieces(*game);
    ASSERT_EQ(pieces.size(), 6u);

    // Each texture as its page draws it when first bound, laid over the others on a canvas of
    // the picture's size; which pieces draw each pixel is noted.
    constexpr int N = 650;
    platform::Bitmap canvas(N, N);
    // One set of bits for each pixel: bit n stands for piece n, so a pixel drawn by pieces 2 and 5
    // holds 4 + 32 = 36, and 0 means that no piece drew it.
    std::vector<unsigned> drawnBy(std::size_t(N * N), 0);
    std::set<int> numbers;
    for (auto& piece : pieces) {
        numbers.insert(piece->number());
        auto* page = piece->page();
        ASSERT_TRUE(page);
        const auto& b = page->SourceBounds;
        // Whole-number corners let a texture pixel be laid on a picture pixel by plain addition.
        // With a fraction the pieces would be sampled between pixels and could not match the
        // picture exactly.
        EXPECT_EQ(b.x, std::floor(b.x));
        EXPECT_EQ(b.y, std::floor(b.y));
        // The true place is the middle of the piece's box in the frame.
        EXPECT_EQ(piece->TargetX, int(b.x + b.width / 2 + 59));
        EXPECT_EQ(piece->TargetY, int(b.y + b.height / 2 + 110));
        std::shared_ptr<platform::Bitmap> bitmap;
        // The bitmap is used right after the call, so the callback has to have run before it
        // returns.
        glim::GlimUtils::anythingToTextureBitmap(page->TextureSource_, b, true, 1,
                                                 [&](std::shared_ptr<platform::Bitmap> bm) { bitmap = bm; });
        ASSERT_TRUE(bitmap);
        int shown = 0;
        for (int y = 0; y < int(b.height); ++y)
            for (int x = 0; x < int(b.width); ++x) {
                int gx = int(b.x) + x, gy = int(b.y) + y;
                std::uint32_t src = bitmap->row(y)[x];
                // A piece's box may reach beyond the picture as long as nothing is drawn there, so
                // clear pixels are passed over before the bounds are checked. The check in turn
                // must come before the two writes, which would otherwise go outside the arrays.
                if (!(src >> 24)) continue;
                ++shown;
                ASSERT_TRUE(gx >= 0 && gy >= 0 && gx < N && gy < N) << "outside the picture";
                drawnBy[std::size_t(gy * N + gx)] |= 1u << piece->number();
                // Premultiplied "over".
                std::uint32_t& dst = canvas.row(gy)[gx];
                // The colours already carry their alpha, so the new pixel is added whole and the
                // old one is scaled by what is left: alpha 128 over an opaque 255 gives 128 + 255
                // * 127 / 255 = 255. The cap at 255 keeps a rounding excess from spilling into the
                // next channel.
                std::uint32_t out = 0, keep = 255 - (src >> 24);
                for (int c = 0; c < 32; c += 8)
                    out |= std::min(255u, ((src >> c) & 0xFF) + ((dst >> c) & 0xFF) * keep / 255) << c;
                dst = out;
            }
        // An even share would be 650 * 650 / 6, about 70400 pixels; the bound is far below that
        // because the pieces differ in size.
        EXPECT_GT(shown, 20000) << "piece " << piece->number() << " shows its part of the picture";
    }
    EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6}));

    // The picture itself: the background and the item's picture at 650 / 512.
    auto whole = platform::vector::Group::create();
    // The background goes in first, under the item's picture, and is not scaled; only the picture
    // is.
    whole->addChild(platform::vector::SvgPicture::load(
        (platform::Files::appFolder() / kiwabi::ImageTable::drawingPath("puzzlebg")).string()));
    std::shared_ptr<platform::vector::Node> picture;
    animals->Items[0]->getDisplayObject([&](auto p) { picture = p; });
    ASSERT_TRUE(picture);
    picture->setScale(650.0 / 512);
    whole->addChild(picture);
    std::shared_ptr<platform::Bitmap> reference;
    glim::GlimUtils::anythingToTextureBitmap(whole, glim::Rectangle{0, 0, N, N}, true, 1,
                                             [&](std::shared_ptr<platform::Bitmap> bm) { reference = bm; });
    ASSERT_TRUE(reference);

    // No gap: together the pieces are the picture, pixel for pixel (but for the smoothing of a
    // few edge pixels, which librsvg draws a shade apart in boxes of other sizes).
    int holes = 0, off = 0, worst = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            std::uint32_t want = reference->row(y)[x], got = canvas.row(y)[x];
            // Any difference in alpha counts, not only an empty pixel. The colour channels are
            // compared apart from it below, so an edge that is shaded differently does not pass
            // for a hole.
            holes += (want >> 24) != (got >> 24);
            int d = 0;
            for (int c = 0; c < 24; c += 8) d = std::max(d, std::abs(int((want >> c) & 0xFF) - int((got >> c) & 0xFF)));
            worst = std::max(worst, d);
            // A difference of up to 2 in a channel is taken as rounding. Of the 422500 pixels
            // fewer than 100 may differ by more, and none by more than 16.
            off += d > 2;
        }
    EXPECT_EQ(holes, 0) << "pixels no piece covers";
    EXPECT_LE(worst, 16);
    EXPECT_LT(off, 100) << "pixels that differ from the picture";

    // No overlap: a mask takes every pixel its edge touches, so the two pieces of a cut share
    // the one row of pixels the cut runs through, and no more: each shared pixel lies between
    // pixels of the one piece alone and of the other alone.
    auto only = [&](int x, int y, unsigned piece) {
        // True where this piece alone drew the pixel, given as its bit and not its number. Outside
        // the picture it is false, so pixels on the border need no case of their own.
        return x >= 0 && y >= 0 && x < N && y < N && drawnBy[std::size_t(y * N + x)] == piece;
    };
    int shared = 0, inside = 0, junctions = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            unsigned by = drawnBy[std::size_t(y * N + x)];
            if (std::popcount(by) < 2) continue;
            // The test for two neighbours below works on exactly two bits, so pixels drawn by
            // three or more pieces are only counted.
            if (std::popcount(by) > 2) {
                ++junctions;
                continue;
            }
            ++shared;
            // Splits the two bits: a is the lowest one set, b the other. For 36, the pieces 2 and
            // 5, a is 4 and b is 32.
            unsigned a = by & (~by + 1), b = by & ~a;
            bool nextToA = false, nextToB = false;
            // The middle pixel is among the nine looked at but does no harm: two pieces drew it,
            // so it belongs to neither alone.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    nextToA = nextToA || only(x + dx, y + dy, a);
                    nextToB = nextToB || only(x + dx, y + dy, b);
                }
            inside += !(nextToA && nextToB);
        }
    EXPECT_GT(shared, 1000) << "the cuts run between the pieces";
    // In an overlap more than a pixel or two wide, the pixels in its middle would have no
    // neighbour belonging to one piece alone, and they would be counted here.
    EXPECT_EQ(inside, 0) << "shared pixels away from a cut, of " << shared;
    EXPECT_LT(junctions, 20) << "only where three pieces meet";
}

TEST_F(PuzzleGameTest, AfterAContextLossEveryPieceIsDrawnAgainAsBefore) {
    auto game = start(firstItems("winter", 1));
    ASSERT_TRUE(game);
    seconds(0.5);
    place(game->Pieces[0]);
    seconds(0.2);
    // The first piece has left the list and a refill goes to its back, so index 1 is now the piece
    // that began in the third slot. The picture then has pieces both in place and in the tray when
    // the context is lost.
    place(game->Pieces[1]);
    seconds(1.5); // landed, refilled, the sparkles gone
    auto before = stage->screenCapture();
    auto* page = game->Pieces[0]->page();
    auto texture = page->Bindings[0]->MyTexture;
    stage->loseContext();
    loop.runPending();
    frames(2);
    ASSERT_TRUE(page->Bindings[0] && page->Bindings[0]->MyTexture);
    // Without this check the comparison of the two captures could pass on a context that was never
    // really lost.
    EXPECT_NE(page->Bindings[0]->MyTexture, texture) << "drawn and uploaded again";
    auto after = stage->screenCapture();
    ASSERT_EQ(before.width(), after.width());
    ASSERT_EQ(before.height(), after.height());
    int differ = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) differ += before.row(y)[x] != after.row(y)[x];
    // Each piece's picture is cut again through its own shape, not the last one drawn.
    EXPECT_EQ(differ, 0);
}

// One drop: the offset from the piece's true place, the screen factor it happens at, and whether
// it should snap. Name becomes the last part of the test's name, so it may hold only letters and
// digits.
struct Drop {
    const char* Name;
    double ScreenSizeFactor, Dx, Dy;
    bool Snaps;
};

class PuzzleDropTest : public PuzzleGameTest, public ::testing::WithParamInterface<Drop> {};

TEST_P(PuzzleDropTest, DropNearItsPlaceSnapsStrictlyInsideTheScaledDistance) {
    const Drop& d = GetParam();
    // Set before the launch, so that the game has the factor from its beginning. The game compares
    // squares: factor 1 gives 2500, factor 2 gives 10000.
    Kiwabi::ScreenSizeFactor = d.ScreenSizeFactor;
    auto game = start(firstItems("vehicles", 1));
    ASSERT_TRUE(game);
    seconds(0.5);
    EXPECT_DOUBLE_EQ(game->NearThresholdScaleSqr, 2500 * d.ScreenSizeFactor * d.ScreenSizeFactor);
    auto piece = game->Pieces[1];
    // Kept aside because the piece leaves the slot for good when it snaps, and its successor has
    // to turn up at the same spot.
    int slotX = piece->StartX;
    drag(piece, piece->TargetX + d.Dx, piece->TargetY + d.Dy);
    EXPECT_FALSE(game->CurrItem);
    auto sounds = played();
    if (d.Snaps) {
        EXPECT_EQ(sounds, std::vector<std::string>{"chimes"});
        // The piece leaves the list at the drop, not at the end of its slide, so it can't be
        // picked up again on the way.
        EXPECT_EQ(std::count(game->Pieces.begin(), game->Pieces.end(), piece), 0);
        EXPECT_EQ(piece->Represents,
                  "puzzle piece " + std::to_string(piece->number()) + " of " + game->PuzzleItem->ID + " in place");
        // Being the container's last child is what draws the sparkles above the holder of the
        // pieces.
        auto sparkles = std::dynamic_pointer_cast<glim::GlimEmitter>(game->GameContainer->Children.back());
        ASSERT_TRUE(sparkles) << "the sparkles burst above the pieces";
        EXPECT_DOUBLE_EQ(sparkles->x(), piece->TargetX);
        EXPECT_DOUBLE_EQ(sparkles->y(), piece->TargetY);
        seconds(0.25);
        // A piece dropped exactly on its place has no way to slide, so only the other drops are
        // looked at halfway.
        if (d.Dx != 0 || d.Dy != 0)
            EXPECT_GT(std::abs(piece->x() - piece->TargetX) + std::abs(piece->y() - piece->TargetY), 1) << "sliding in";
        // Now 0.55 s have passed since the drop: the slide is over, and the refill, which comes
        // after 0.5 s, has just begun to rise. That is why the next piece is in the list but still
        // below 880.
        seconds(0.3);
        EXPECT_DOUBLE_EQ(piece->x(), piece->TargetX);
        EXPECT_DOUBLE_EQ(piece->y(), piece->TargetY);
        EXPECT_DOUBLE_EQ(piece->scaleX(), 1);
        EXPECT_FALSE(piece->Image->Smoothing) << "one texel per unit in place, edge to edge with its neighbours";
        // The freed slot takes the next waiting piece, rising from below.
        ASSERT_EQ(game->Pieces.size(), 3u);
        auto next = game->Pieces.back();
        EXPECT_EQ(next->StartX, slotX);
        EXPECT_EQ(next->StartY, 880);
        EXPECT_GT(next->y(), 880);
        EXPECT_EQ(game->PendingPieces.size(), 2u);
        seconds(0.4);
        EXPECT_DOUBLE_EQ(next->y(), 880);
        EXPECT_DOUBLE_EQ(next->x(), slotX);
    } else {
        EXPECT_EQ(sounds, std::vector<std::string>{"wrong"});
        EXPECT_EQ(std::count(game->Pieces.begin(), game->Pieces.end(), piece), 1);
        // A wrong drop costs nothing: the piece stays in the list, is back in its slot at half
        // size within 0.15 s, and no waiting piece is used up.
        seconds(0.15);
        EXPECT_DOUBLE_EQ(piece->x(), slotX);
        EXPECT_DOUBLE_EQ(piece->y(), 880);
        EXPECT_DOUBLE_EQ(piece->scaleX(), 0.5);
        EXPECT_DOUBLE_EQ(piece->scaleY(), 0.5);
        EXPECT_EQ(game->PendingPieces.size(), 3u);
        EXPECT_TRUE(piece->Represents.ends_with(" in tray"));
    }
}

// Squared distances against 2500: 49.9 gives 2490.01 and snaps, 50 gives exactly 2500 and does
// not. The diagonal (-30, 40) is 900 + 1600 = 2500 and fails, while 39.9 brings it to 2492.01. At
// factor 2 the limit is 10000, so 99.9 snaps with 9980.01 and 100 does not.
INSTANTIATE_TEST_SUITE_P(
    Distances, PuzzleDropTest,
    ::testing::Values(Drop{"OnTheSpot", 1, 0, 0, true}, Drop{"JustInside", 1, 49.9, 0, true},
                      Drop{"ExactlyAtTheDistance", 1, 50, 0, false}, Drop{"DiagonallyAtTheDistance", 1, -30, 40, false},
                      Drop{"DiagonallyJustInside", 1, -30, 39.9, true}, Drop{"Outside", 1, 0, -50.1, false},
                      Drop{"LargeScreenInside", 2, 0, 99.9, true}, Drop{"LargeScreenAtTheDistance", 2, 100, 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PuzzleGameTest, TouchOnOverlappingPiecesPicksTheNearerAndRaisesIt) {
    auto game = start(firstItems("food", 1));
    ASSERT_TRUE(game);
    seconds(0.5);
    auto a = game->Pieces[0], b = game->Pieces[1], c = game->Pieces[2];
    // A touch on no piece does nothing.
    press(255, 880);
    frames(1);
    EXPECT_FALSE(game->CurrItem);
    release(255, 880);
    frames(1);

    // b lies over a's right half: a touch between them, nearer to a's middle, takes a, which
    // comes to the top, grows to full size and follows the finger.
    b->setX(a->x() + 40);
    ASSERT_LT(PuzzleGame::NearThreshold, a->HalfWidth + b->HalfWidth);
    press(a->x() + 15, 880);
    frames(1);
    EXPECT_EQ(game->CurrItem, a);
    EXPECT_EQ(game->PieceHolder->Children.back(), a);
    EXPECT_TRUE(a->Represents.ends_with(" held"));
    seconds(0.15);
    EXPECT_DOUBLE_EQ(a->scaleX(), 1);
    EXPECT_DOUBLE_EQ(a->scaleY(), 1);
    move(a->x() + 15 + 30, 860);
    frames(1);
    // The finger went from 155 to 185 and the piece from 140 to 170: the 15 between them is kept,
    // and the piece does not jump under the finger.
    EXPECT_DOUBLE_EQ(a->x(), 170);
    EXPECT_DOUBLE_EQ(a->y(), 860);
    release(185, 860);
    frames(1);
    EXPECT_FALSE(game->CurrItem);
    // Time for a to slide back to 140, which the next touch is reckoned from.
    seconds(0.2);

    // Nearer to b: b.
    b->setX(a->x() + 40);
    // The same layout from the other side: at 165 the touch is 25 from a and 15 from b. The 10 in
    // height is the same for both and decides nothing.
    press(a->x() + 25, 890);
    frames(1);
    EXPECT_EQ(game->CurrItem, b);
    EXPECT_EQ(game->PieceHolder->Children.back(), b);
    release(a->x() + 25, 890);
    frames(1);
    seconds(0.2);

    // Equally near both: the one earlier in the tray's list.
    b->setX(a->x() + 40);
    // b and c lie on the same spot, so both are at distance 0 and only the order of the list can
    // decide. Raising a piece reorders the holder's children but not Pieces, so b is still at
    // index 1.
    c->setX(a->x() + 40);
    c->setY(b->y());
    press(b->x(), b->y());
    frames(1);
    ASSERT_EQ(game->Pieces[1], b);
    EXPECT_EQ(game->CurrItem, b);
    release(b->x(), b->y());
    frames(1);
}

TEST_F(PuzzleGameTest, PieceInPlaceCannotBePickedAgain) {
    auto game = start(firstItems("winter", 1));
    ASSERT_TRUE(game);
    seconds(0.5);
    auto piece = game->Pieces[0];
    place(piece);
    seconds(1);
    // Drops the chimes of the placing, so that the last check hears only what the touches below
    // caused.
    played();
    press(piece->TargetX, piece->TargetY);
    frames(1);
    EXPECT_FALSE(game->CurrItem);
    move(piece->TargetX + 100, piece->TargetY + 100);
    frames(1);
    release(piece->TargetX + 100, piece->TargetY + 100);
    frames(1);
    seconds(0.5);
    EXPECT_DOUBLE_EQ(piece->x(), piece->TargetX);
    EXPECT_DOUBLE_EQ(piece->y(), piece->TargetY);
    EXPECT_TRUE(played().empty());
}

TEST_F(PuzzleGameTest, TwoLastPiecesPlacedWithinTheRefillDelayCompleteThePuzzleOnce) {
    auto two = firstItems("fruit", 2);
    auto game = start(two);
    ASSERT_TRUE(game);
    // The first four in, one by one, each as soon as it can be.
    for (int i = 0; i < 600 && !(game->PendingPieces.empty() && game->Pieces.size() == 2); ++i) {
        if (game->Pieces.size() < 3 && !game->PendingPieces.empty()) {
            frames(1);
            continue;
        }
        place(game->Pieces.front());
    }
    ASSERT_TRUE(game->PendingPieces.empty());
    // Lets the 0.5 s that follow the fourth drop run out, so that only the two drops below can
    // lead to the completion.
    seconds(0.6);
    ASSERT_EQ(game->Pieces.size(), 2u);
    // The four pieces in place are still children of the holder, beside the two in the tray.
    EXPECT_EQ(game->PieceHolder->numChildren(), 6);
    played();

    auto item = game->PuzzleItem;
    place(game->Pieces[0]);
    // Index 0 again: the first piece left the list when it was dropped, so this is the other one.
    place(game->Pieces[0]);
    EXPECT_TRUE(game->Pieces.empty());
    EXPECT_FALSE(game->isComplete()) << "complete only 0.5 s after the first of the two drops";
    int waited = 0;
    for (; waited < 60 && !game->isComplete(); ++waited) frames(1);
    EXPECT_TRUE(game->isComplete());
    // The half second counts from the first drop, and the second drop has already used up three
    // frames of it, so a little less than the full time is left to wait.
    EXPECT_GE(waited, 26);
    // Covers the moment 0.5 s after the second drop too. Were the puzzle completed again then, the
    // count would be 2 and the name would be heard twice.
    seconds(0.1);
    EXPECT_EQ(game->puzzlesDone(), 1);
    EXPECT_FALSE(game->isListening());
    auto sounds = played();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), item->ID), 1) << "the name once";
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "chimes"), 2);
    auto assembled = shot("puzzle-assembled");

    // The picture stays two seconds, fades for half a second, and the next item follows.
    seconds(1.8);
    EXPECT_DOUBLE_EQ(game->PieceHolder->alpha, 1);
    seconds(0.3);
    EXPECT_GT(game->PieceHolder->alpha, 0);
    EXPECT_LT(game->PieceHolder->alpha, 1);
    seconds(0.4);
    EXPECT_EQ(game->puzzlesDone(), 1);
    EXPECT_NE(game->PuzzleItem, item);
    EXPECT_DOUBLE_EQ(game->PieceHolder->alpha, 1);
    EXPECT_EQ(game->Pieces.size(), 3u);
    // Three and not nine: the six pieces of the finished picture have left the holder.
    EXPECT_EQ(game->PieceHolder->numChildren(), 3);
    EXPECT_EQ(game->roundLeft(), 1u);
}

TEST_F(PuzzleGameTest, TouchesFromCompletionUntilTheNextPiecesRiseDoNothing) {
    auto game = start(firstItems("animals", 2));
    ASSERT_TRUE(game);
    solve(*game);
    seconds(0.5);
    EXPECT_FALSE(game->isListening());
    EXPECT_FALSE(listening());
    auto first = game->PuzzleItem;
    // Pressing and dragging over the finished picture and the empty tray changes nothing.
    std::map<PuzzlePiece*, std::pair<double, double>> where;
    // Where each piece lay, by its address, to be compared once the touches are over.
    for (auto& p : allPieces(*game)) where[p.get()] = {p->x(), p->y()};
    for (double t = 0; t < 2.4; t += 0.4) {
        // The press lands inside the frame, which spans 59 to 709 across and 110 to 760 down, well
        // above the tray. So it picks nothing up even if the next pieces have risen during the
        // last rounds.
        press(200, 300);
        frames(1);
        move(300, 880);
        frames(1);
        release(300, 880);
        seconds(0.4);
        EXPECT_FALSE(game->CurrItem);
    }
    // The rounds may outlast the finished picture. Once the next one is up these are other pieces
    // with no entry in the map, so the comparison holds only while the first picture is still
    // there.
    for (auto& p : allPieces(*game))
        if (game->PuzzleItem == first) EXPECT_EQ(where[p.get()], std::make_pair(p->x(), p->y()));
    for (int i = 0; i < 60 && game->PuzzleItem == first; ++i) frames(1);
    ASSERT_NE(game->PuzzleItem, first);
    EXPECT_TRUE(game->isListening());
    EXPECT_EQ(game->Pieces.size(), 3u);
    seconds(0.5);
    place(game->Pieces[0]);
    EXPECT_EQ(game->Pieces.size(), 2u);
}

// How many items the collection is cut down to. It is not kiwabi::Collection, which is written
// with its namespace throughout these tests.
struct Collection {
    const char* Name;
    std::size_t Items;
};

class PuzzleOrderTest : public PuzzleGameTest, public ::testing::WithParamInterface<Collection> {};

TEST_P(PuzzleOrderTest, EveryItemOnceInCollectionOrderThenTheCelebration) {
    // No menu: after the game only what was there before is left on the stage.
    Kiwabi::MainMenuFactory = nullptr;
    auto c = firstItems("numbers", GetParam().Items);
    load(c);
    auto pagesBefore = screenPages();
    auto game = start(c);
    ASSERT_TRUE(game);
    std::vector<std::string> shown;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < c->Items.size(); ++k) {
        // Checked before the item is read: after the last picture there is no further round to
        // take a name from.
        ASSERT_FALSE(game->isCelebrating());
        shown.push_back(game->PuzzleItem->ID);
        seconds(0.4);
        solve(*game);
        // Everything but the chimes is kept, so a wrong drop or a name said twice would make the
        // two lists differ.
        for (auto& s : played())
            if (s != "chimes") names.push_back(s);
        // Two seconds of looking and half a second of fading, with a little over, bring the next
        // picture or the celebration.
        seconds(2.6);
    }
    EXPECT_EQ(game->puzzlesDone(), int(c->Items.size()));
    EXPECT_EQ(names, shown) << "each picture says its name";
    // From the random start, on round the collection.
    auto startAt = std::find_if(c->Items.begin(), c->Items.end(), [&](auto& i) { return i->ID == shown[0]; });
    ASSERT_NE(startAt, c->Items.end());
    // The index wraps at the end: with three items and a start at index 2 the order is 2, 0, 1.
    for (std::size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(shown[k], c->Items[(std::size_t(startAt - c->Items.begin()) + k) % c->Items.size()]->ID);

    // The last fade ends the game: the pieces are gone, the layer fades, the celebration starts.
    EXPECT_TRUE(game->isCelebrating());
    EXPECT_EQ(game->roundLeft(), 0u);
    EXPECT_TRUE(game->Pieces.empty());
    EXPECT_TRUE(game->PendingPieces.empty());
    EXPECT_EQ(game->PieceHolder->numChildren(), 0);
    EXPECT_FALSE(game->isListening());
    seconds(0.5);
    EXPECT_DOUBLE_EQ(game->GameContainer->alpha, 0);
    seconds(2);
    EXPECT_EQ(game->puzzlesDone(), int(c->Items.size())) << "no further puzzle";
    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    Kiwabi::BackButtonHandler();
    seconds(0.6);
    EXPECT_FALSE(Kiwabi::CurrentGame);
    EXPECT_EQ(screenPages(), pagesBefore) << "the frame's texture goes with the game";
}

INSTANTIATE_TEST_SUITE_P(Sizes, PuzzleOrderTest,
                         ::testing::Values(Collection{"OneItem", 1}, Collection{"ThreeItems", 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PuzzleGameTest, PictureThatCannotBeHadIsSkippedWithAWarning) {
    auto c = firstItems("food", 2);
    // The lost item goes between the two good ones, so whatever the random start, the round has to
    // pass it once.
    c->Items.insert(c->Items.begin() + 1, lostItem(c, "7"));
    auto game = start(c);
    ASSERT_TRUE(game);
    std::vector<std::string> shown;
    for (int k = 0; k < 2; ++k) {
        shown.push_back(game->PuzzleItem->ID);
        seconds(0.4);
        solve(*game);
        seconds(2.6);
    }
    EXPECT_TRUE(game->isCelebrating());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "7"), 0);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()),
              (std::set<std::string>{c->Items[0]->ID, c->Items[2]->ID}));
    // Exactly one warning: a skipped item is done with for this round and is not tried again.
    EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(), SKIPPED + "7"), 1);
}

// A parent's picture is decoded from its file and comes later.
class LateMedia : public kiwabitest::StageMedia {
public:
    using StageMedia::StageMedia;
    // The callback is only stored, so the test decides when, or whether, the picture arrives. The
    // file itself is not read.
    void decodePicture(const std::filesystem::path&, std::function<void(Picture)> done) override {
        Waiting.push_back(std::move(done));
    }
    static Picture photo() {
        auto g = platform::vector::Group::create();
        g->graphics().beginFill(0x3366CC);
        g->graphics().drawCircle(256, 256, 200);
        g->graphics().endFill();
        return g;
    }
    std::vector<std::function<void(Picture)>> Waiting;
};

TEST_F(PuzzleGameTest, ParentsPictureThatComesLaterIsCutWhenItComesAndDroppedAfterTheChildLeft) {
    Kiwabi::MainMenuFactory = nullptr;
    // The collections are opened again with this media in place, before the items are made, so
    // that their pictures are asked for through it.
    auto media = std::make_shared<LateMedia>(*stage);
    appsupport::openCollections(storage, media);
    auto c = std::make_shared<kiwabi::Collection>();
    c->ID = "1";
    c->UserDir = storage / "collections" / "1";
    std::filesystem::create_directories(c->UserDir);
    for (const char* id : {"1", "2"}) {
        c->Items.push_back(std::make_shared<kiwabi::GameItem>(id, c));
        // Three bytes that are no picture will do, since the decoder above does not look at them.
        platform::Files::writeBytes(c->UserDir / (std::string(id) + ".jxr"), platform::Bytes{1, 2, 3});
    }
    load(c);
    auto pagesBefore = screenPages();

    // The same steps twice: first the picture comes while the game waits, then only after the
    // child has left. The test keeps its own pointer to the game, so the pieces can be looked at
    // even after the game is gone from the screen.
    for (bool leaveFirst : {false, true}) {
        auto game = std::dynamic_pointer_cast<PuzzleGame>(kiwabi::games::launch(2, c));
        ASSERT_TRUE(game);
        seconds(0.6);
        // Waiting for the picture: nothing to touch, nobody listening.
        ASSERT_EQ(media->Waiting.size(), 1u);
        EXPECT_EQ(game->PieceHolder->numChildren(), 0);
        EXPECT_FALSE(listening());
        if (leaveFirst) {
            Kiwabi::BackButtonHandler();
            seconds(0.6);
        }
        // Taken out of the list before it is called, so that a new request made during the call
        // would land in an empty list and not disturb the one running.
        auto done = std::move(media->Waiting.back());
        media->Waiting.clear();
        done(LateMedia::photo());
        frames(1);
        if (leaveFirst) {
            // The late answer reaches a game that has ended: it must not cut pieces, listen again
            // or make texture pages, since nothing would come later to release them.
            EXPECT_TRUE(game->Pieces.empty());
            EXPECT_TRUE(game->PendingPieces.empty());
            EXPECT_FALSE(listening());
            EXPECT_EQ(screenPages(), pagesBefore);
        } else {
            EXPECT_EQ(game->Pieces.size(), 3u);
            EXPECT_EQ(game->PendingPieces.size(), 3u);
            EXPECT_TRUE(listening());
            seconds(0.5);
            auto piece = game->Pieces[0];
            place(piece);
            EXPECT_EQ(std::count(game->Pieces.begin(), game->Pieces.end(), piece), 0);
            Kiwabi::BackButtonHandler();
            seconds(0.6);
            EXPECT_EQ(screenPages(), pagesBefore);
        }
        EXPECT_FALSE(Kiwabi::CurrentGame);
    }
}

// Leaving by the back button at any moment: when the page has turned out no listener of the
// game is left on the stage, no texture page it made, and nothing of it runs any more.
enum class Moment { TurningIn, Holding, RefillPending, LookingAtThePicture, Fading };
struct Leave {
    const char* Name;
    Moment When;
};

class PuzzleLeaveTest : public PuzzleGameTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(PuzzleLeaveTest, BackReleasesListenersAndTextures) {
    Kiwabi::MainMenuFactory = nullptr;
    auto c = firstItems("vehicles", 2);
    load(c);
    auto pagesBefore = screenPages();
    // Shows that the stage starts without such listeners, so any found later would come from the
    // game.
    ASSERT_FALSE(listening());
    auto game = std::dynamic_pointer_cast<PuzzleGame>(kiwabi::games::launch(2, c));
    ASSERT_TRUE(game);
    // Weak pointers, so that the test does not itself keep alive the pieces it expects to be gone.
    std::vector<std::weak_ptr<PuzzlePiece>> pieces;
    for (auto& p : allPieces(*game)) pieces.push_back(p);
    switch (GetParam().When) {
    case Moment::TurningIn:
        seconds(0.2);
        break;
    // The braces end the life of p, a strong pointer that would otherwise keep its piece from
    // expiring.
    case Moment::Holding: {
        seconds(0.9);
        auto p = game->Pieces[0];
        press(p->x(), p->y());
        frames(1);
        move(p->x() + 50, p->y() - 300);
        frames(1);
        ASSERT_EQ(game->CurrItem, p);
        break;
    }
    case Moment::RefillPending:
        seconds(0.9);
        // Leaves the half second before the refill running when the back button is pressed.
        place(game->Pieces[0]);
        break;
    case Moment::LookingAtThePicture:
        seconds(0.5);
        solve(*game);
        seconds(1);
        break;
    case Moment::Fading:
        seconds(0.5);
        solve(*game);
        // 2.2 s after completion is inside the fade, which runs from 2 s to 2.5 s.
        seconds(2.2);
        ASSERT_LT(game->PieceHolder->alpha, 1);
        break;
    }
    EXPECT_GT(screenPages(), pagesBefore);
    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    Kiwabi::BackButtonHandler();
    // Asked before any frame has passed: the delayed calls are dropped in the back handler itself
    // and not at the end of the page turn.
    EXPECT_EQ(game->pendingCalls(), 0u) << "no refill, fade or next picture comes after leaving";
    frames(1);
    EXPECT_FALSE(listening()) << "the listeners go as the page starts to turn";
    EXPECT_FALSE(game->CurrItem);
    seconds(0.6);
    EXPECT_FALSE(Kiwabi::CurrentGame);
    EXPECT_EQ(screenPages(), pagesBefore);
    EXPECT_FALSE(listening());
    std::weak_ptr<PuzzleGame> weak = game;
    // Read while the test still holds the game; after the reset there is nothing left to ask.
    int done = game->puzzlesDone();
    game.reset();
    // The test's pointer was the last one allowed. A delayed call, a listener or a tween still
    // holding the game would show here.
    EXPECT_TRUE(weak.expired()) << "nothing holds the game once it has gone";
    frames(2);
    EXPECT_EQ(screenPages(), pagesBefore);
    EXPECT_EQ(done, GetParam().When >= Moment::LookingAtThePicture ? 1 : 0);
    for (auto& p : pieces) EXPECT_TRUE(p.expired());
}

INSTANTIATE_TEST_SUITE_P(Moments, PuzzleLeaveTest,
                         ::testing::Values(Leave{"TurningIn", Moment::TurningIn}, Leave{"Holding", Moment::Holding},
                                           Leave{"RefillPending", Moment::RefillPending},
                                           Leave{"LookingAtThePicture", Moment::LookingAtThePicture},
                                           Leave{"Fading", Moment::Fading}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
