// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/editors/ImageOutliner.h"

#include <algorithm>
#include <cmath>

#include "glim/controls/GlimButton.h"
#include "glim/display/GlimImage.h"
#include "glim/events/TouchEvent.h"
#include "glim/lines/GlimLine.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/app/App.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "kiwabi/ui/WaitSpinner.h"
#include "platform/codec/JpegXr.h"
#include "platform/vector/BitmapNode.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Group.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgSheet.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

using platform::vector::PathCommand;
using zuvo::Console;

namespace {
// Lets a parent draw round something in a photo and keeps the cut-out as a new picture of a
// collection. show shrinks the photo with prepare and builds the screen; move then gathers touches
// in Outline, for the eye, and in CurrPath, for the cutting, until the line is back at its start
// and closeOutline makes FinalImage. okClicked stores that and leaves, while tryAgainClicked
// clears it for a new line. Done is set from the closing of a line to the next try and keeps move
// from adding points. leave frees the pictures and opens the next screen.
std::shared_ptr<glim::GlimImage> headline() {
    auto path = (platform::Files::appFolder() / ImageTable::drawingPath("UIText")).string();
    auto sheet = platform::vector::SvgSheet::fromFile(path);
    // A drawing that cannot be read does not stop the screen: an empty image is returned, so build
    // can set its position without a null check.
    if (!sheet) {
        Console::error("Couldn't read drawing " + path + ": " + sheet.error());
        return std::make_shared<glim::GlimImage>(nullptr);
    }
    auto part = (*sheet)->makePart("UIText");
    if (!part) return std::make_shared<glim::GlimImage>(nullptr);
    if (auto field = part->childAs<platform::vector::TextField>("Text"))
        zuvo::ZuvoUtil::setText(*field, zuvo::L["DrawOutline"]);
    return glim::GlimImage::fromDisplayObject(part, true);
}

// The page spans the whole bitmap but the texture only its top-left w x h, so padding stays out of
// sight: with 600 x 300 used of a 1024 x 512 bitmap, the rest is never part of the texture.
std::shared_ptr<glim::GlimTexture> pageOf(const std::shared_ptr<platform::Bitmap>& bitmap, bool transparent, int w,
                                          int h) {
    auto page = glim::GlimTexturePage::create(glim::TextureSource(bitmap),
                                              glim::Rectangle{0, 0, double(bitmap->width()), double(bitmap->height())},
                                              transparent, glim::GlimUtils::ScreenPixelDensity);
    return page->add("texture", 0, 0, unsigned(w), unsigned(h));
}

// Disposes the whole page, which is right because pageOf gives each texture a page of its own. The
// reset makes a second call harmless.
void disposePage(std::shared_ptr<glim::GlimTexture>& texture) {
    if (texture && texture->Page) texture->Page->dispose();
    texture.reset();
}
} // namespace

ImageOutliner::WorkingPhoto ImageOutliner::prepare(const platform::Bitmap& photo) {
    const int W = photo.width(), H = photo.height();
    // Photos are only ever shrunk, by their longer side. With a limit of 1000, a photo of 4000 x
    // 3000 gets s = 0.25 and becomes 1000 x 750; one of 800 x 600 keeps s = 1.
    double s = 1;
    if (W > H && W > MaxWorkingSide)
        s = double(MaxWorkingSide) / W;
    else if (H > MaxWorkingSide)
        s = double(MaxWorkingSide) / H;
    WorkingPhoto out;
    // The product is cut to a whole number, so a very narrow photo could end up with a side of 0;
    // at least 1 is kept.
    out.Width = std::max(1, int(W * s));
    out.Height = std::max(1, int(H * s));
    // The bitmap's sides are powers of two unless the limit is smaller: with a limit of 1000, a
    // side of 750 would go to 1024 and is held at 1000.
    const int bw = std::min<int>(MaxWorkingSide, int(glim::GlimUtils::getNextPowerOfTwo(out.Width)));
    const int bh = std::min<int>(MaxWorkingSide, int(glim::GlimUtils::getNextPowerOfTwo(out.Height)));
    // Filled with opaque black, which remains to the right of and below the photo. Width and
    // Height tell how much of the bitmap is photo.
    out.Bitmap = std::make_shared<platform::Bitmap>(bw, bh, false, 0xFF000000);
    if (s == 1)
        out.Bitmap->copyPixels(photo, 0, 0, W, H, 0, 0);
    else
        out.Bitmap->draw(photo, platform::Matrix::scaling(s, s), true);
    return out;
}

void ImageOutliner::show(std::shared_ptr<platform::Bitmap> photo, CollectionPtr collection) {
    // Only one outliner is open at a time; a second call, or one without a photo, changes nothing.
    if (Singleton || !photo) return;
    WorkingPhoto working = prepare(*photo);
    photo.reset(); // the photo as received is let go here
    auto outliner = std::make_shared<ImageOutliner>(std::move(working), std::move(collection));
    Singleton = outliner;
    // Kept out of the constructor because build calls shared_from_this, which needs a shared_ptr
    // that already owns the object.
    outliner->build();
    if (App::CenterStage) App::CenterStage->addChild(outliner);
    // The device's back key does nothing here. With no handler at all the platform's own
    // action would run, which closes the app and loses the outline.
    App::BackButtonHandler = [] {};
}

ImageOutliner::ImageOutliner(WorkingPhoto photo, CollectionPtr collection)
    : CurrCollection(std::move(collection)), SourceImage(std::move(photo.Bitmap)), SourceWidth(photo.Width),
      SourceHeight(photo.Height) {
    ID = "ImageOutliner";
    // Takes on half of the screen's growth: a size factor of 2 gives 1.5. The line width and the
    // closing distance grow together by it.
    ScreenScaleFactor = (App::ScreenSizeFactor - 1) * 0.5 + 1;
    ScaledLineWidth = LineWidth * ScreenScaleFactor;
    ScaledNearnessThreshold = NearnessThreshold * ScreenScaleFactor;
}

ImageOutliner::~ImageOutliner() {
    // After leave there is nothing left to free here; this covers an outliner that goes away
    // without it.
    releaseCutOut();
    disposePage(PhotoTexture);
}

void ImageOutliner::build() {
    Represents = "image outliner";
    auto panel = std::make_shared<glim::GlimImage>(Images::Panel, false);
    panel->ID = "Panel";
    panel->Represents = "outliner panel";
    panel->setX(20);
    panel->setY(90);
    addChild(panel);

    PhotoTexture = pageOf(SourceImage, false, SourceWidth, SourceHeight);
    // Brings the longer side to PhotoSpan: if that were 700, a texture of 1400 x 1000 would get
    // 0.5 and show as 700 x 500, with its x at (768 - 700) / 2 = 34.
    PicScale = PhotoSpan / std::max(PhotoTexture->Width, PhotoTexture->Height);
    PicScaledWidth = PhotoTexture->Width * PicScale;
    PicScaledHeight = PhotoTexture->Height * PicScale;
    Picture = std::make_shared<glim::GlimImage>(PhotoTexture, true);
    Picture->ID = "OutlinerPhoto";
    Picture->Represents = "outliner photo";
    Picture->setScaleX(PicScale);
    Picture->setScaleY(PicScale);
    Picture->setX((768 - PicScaledWidth) / 2);
    Picture->setY(150);
    addChild(Picture);

    Outline = std::make_shared<glim::GlimLine>(MaxOutlinePoints, ScaledLineWidth, 0x0000FF);
    Outline->ID = "Outline";
    Outline->Represents = "outline being drawn";
    Outline->interactive = false;
    // Placed exactly on the photo, so move can give both the line and the path points measured
    // from the photo's corner.
    Outline->setX(Picture->x());
    Outline->setY(Picture->y());
    addChild(Outline);

    HeadlineText = headline();
    HeadlineText->ID = "Headline";
    HeadlineText->Represents = "headline draw an outline";
    HeadlineText->interactive = false;
    HeadlineText->setX(384);
    HeadlineText->setY(100);
    addChild(HeadlineText);

    // Without the button's picture a width of 224 is assumed. The two buttons then stand at x 432
    // and 112, 160 to either side of the centred position.
    const double confirmWidth = Images::ConfirmButton ? double(Images::ConfirmButton->Width) : 224;
    // The handlers hold a weak pointer because the buttons belong to the outliner: a strong one
    // would make a circle that keeps it alive.
    std::weak_ptr<ImageOutliner> weak = std::static_pointer_cast<ImageOutliner>(shared_from_this());
    OKButton = std::make_shared<glim::GlimButton>(nullptr, Images::ConfirmButton);
    OKButton->ID = "OKButton";
    OKButton->Represents = "outliner ok, keep the cut-out";
    OKButton->setX(384 - confirmWidth / 2 + 160);
    OKButton->setY(880);
    OKButton->visible = false;
    OKButton->ClickHandler = [weak](const std::optional<zuvo::Value>&) {
        if (auto self = weak.lock()) self->okClicked();
    };
    addChild(OKButton);

    TryAgainButton = std::make_shared<glim::GlimButton>(nullptr, Images::RetryButton);
    TryAgainButton->ID = "TryAgainButton";
    TryAgainButton->Represents = "outliner try again";
    TryAgainButton->setX(384 - confirmWidth / 2 - 160);
    TryAgainButton->setY(880);
    TryAgainButton->visible = false;
    TryAgainButton->ClickHandler = [weak](const std::optional<zuvo::Value>&) {
        if (auto self = weak.lock()) self->tryAgainClicked();
    };
    addChild(TryAgainButton);

    // During the tutorial there is no back button and BackButton stays null, which leave has to
    // allow for.
    if (!(App::TutorialActive && App::TutorialActive())) {
        BackButton = std::make_shared<glim::GlimButton>(nullptr, Images::BackButton, nullptr, false);
        BackButton->ID = "BackButton";
        BackButton->Represents = "outliner back to the collection";
        BackButton->setX(0);
        // Moves up by half of what the screen has beyond 1024: a height of 1124 gives -48.
        BackButton->setY(-(App::LogicalScreenHeight - 1024) / 2.0 + 2);
        BackButton->ClickHandler = [weak](const std::optional<zuvo::Value>&) {
            if (auto self = weak.lock()) self->backClicked();
        };
        addChild(BackButton);
    }

    // A press and a drag both add a point, and lifting the finger changes nothing. A line can
    // therefore be drawn in several strokes, each joined to the last by a straight piece.
    auto onMove = [weak](platform::Event& e) {
        auto self = weak.lock();
        auto* t = dynamic_cast<glim::TouchEvent*>(&e);
        if (self && t) self->move(t->localX, t->localY);
    };
    addEventListener(glim::TouchEvent::DOWN, platform::Listener(onMove));
    addEventListener(glim::TouchEvent::DRAG, platform::Listener(onMove));
    addEventListener(glim::TouchEvent::UP, platform::Listener([](platform::Event&) {}));

    CurrPath.clear();
    WaitSpinner::clear();
}

void ImageOutliner::move(double localX, double localY) {
    if (Done || !Picture) return;
    const double px = localX - Picture->x(), py = localY - Picture->y();
    // Touches beside the photo add nothing, so a line that leaves it goes on straight from the
    // last point inside to the next one.
    if (px < 0 || px >= PicScaledWidth || py < 0 || py >= PicScaledHeight) return;
    if (FirstPoint) {
        StartX = px;
        StartY = py;
        FirstPoint = false;
    } else {
        const double dx = px - StartX, dy = py - StartY;
        // Compares squares, which saves the root: with a threshold of 20, a point 12 across and 16
        // down gives 144 + 256 = 400 and still counts as near.
        const bool near = dx * dx + dy * dy <= ScaledNearnessThreshold * ScaledNearnessThreshold;
        // The first points of a line all lie near its start. Without LeftThresholdArea the outline
        // would close at the second touch, before anything was drawn.
        if (LeftThresholdArea && near) {
            closeOutline();
            return;
        }
        if (!near) LeftThresholdArea = true;
    }
    // A point the line does not take is left out of the path too, so the cut follows what the
    // parent sees.
    if (!Outline->addPoint(px, py)) {
        Console::warning("Point not added to outline!");
        return;
    }
    PathCommand c{CurrPath.empty() ? PathCommand::Op::Move : PathCommand::Op::Line};
    // The path is kept in the photo's own units, free of the scale on screen: at a PicScale of
    // 0.5, a touch at 100 is stored as 200.
    c.x1 = px / PicScale;
    c.y1 = py / PicScale;
    CurrPath.push_back(c);
}

std::shared_ptr<platform::Bitmap> ImageOutliner::cutOut(const platform::Bitmap& source, double pixelDensity,
                                                        const std::vector<PathCommand>& path) {
    if (path.empty()) return nullptr;
    double left = path[0].x1, right = left, top = path[0].y1, bottom = top;
    for (auto& c : path) {
        left = std::min(left, c.x1);
        right = std::max(right, c.x1);
        top = std::min(top, c.y1);
        bottom = std::max(bottom, c.y1);
    }
    const double bw = right - left, bh = bottom - top;
    // Only a path without any extent is refused here. A straight line has a length and passes;
    // opaqueShare deals with it in closeOutline.
    if (!(std::max(bw, bh) > 0)) return nullptr;

    // The photo in photo units, masked by the outline filled even-odd.
    auto mask = platform::vector::Shape::create("OutlineMask");
    auto& g = mask->graphics();
    // Under this rule, a part that a self-crossing line encloses twice is left out of the picture.
    g.beginFill(0x000000, 1, platform::vector::Winding::EvenOdd);
    for (auto& c : path) c.op == PathCommand::Op::Move ? g.moveTo(c.x1, c.y1) : g.lineTo(c.x1, c.y1);
    g.endFill();
    // This pointer owns nothing, so source must outlive the composition, which ends with this
    // function.
    auto photo = platform::vector::BitmapNode::create(
        std::shared_ptr<const platform::Bitmap>(std::shared_ptr<const platform::Bitmap>{}, &source), true);
    // The path is in photo units and the bitmap in pixels; a density of 2 halves the bitmap so
    // that both match.
    photo->setScale(1 / pixelDensity);
    photo->setMask(mask);
    auto composition = platform::vector::Group::create("CutOut");
    composition->addChild(photo);

    // Scales the longer side of the outline's box to OutlineSpan and centres the box. With a span
    // of 400 and a size of 500, a box of 200 x 100 at (50, 30) gets k = 2, ox = -100 + 50 = -50
    // and oy = -60 + 150 = 90.
    const double k = OutlineSpan / std::max(bw, bh);
    const double ox = -left * k + (PictureSize - bw * k) / 2, oy = -top * k + (PictureSize - bh * k) / 2;
    auto out = std::make_shared<platform::Bitmap>(PictureSize, PictureSize, true, 0x00000000);
    platform::vector::draw(*composition, *out, platform::Matrix{k, 0, 0, k, ox, oy}, true,
                           platform::vector::Quality::High);
    return out;
}

void ImageOutliner::closeOutline() {
    Sounds::play(Sounds::Click);
    // Set before the cutting, so later drags of the same finger no longer reach the path.
    Done = true;
    // The touch that closed the line lies only near the start, so the path is ended on the start
    // point itself.
    PathCommand c{PathCommand::Op::Line};
    c.x1 = StartX / PicScale;
    c.y1 = StartY / PicScale;
    CurrPath.push_back(c);

    FinalImage = cutOut(*SourceImage, glim::GlimUtils::ScreenPixelDensity, CurrPath);
    if (!FinalImage) {
        refuseCutOut("Outline too small to cut out");
        return;
    }
    // A line drawn out and back has a box with a size, so cutOut returns a picture for it, yet
    // hardly any of it is filled.
    if (const double share = opaqueShare(*FinalImage); share < MinOpaqueShare) {
        refuseCutOut("Outline encloses almost nothing, cut-out refused: " + std::to_string(share * 100) + " % opaque");
        return;
    }
    CutOutTexture = pageOf(FinalImage, true, PictureSize, PictureSize);
    ClippedPicture = std::make_shared<glim::GlimImage>(CutOutTexture, true);
    ClippedPicture->ID = "CutOut";
    ClippedPicture->Represents = "outliner cut-out";
    ClippedPicture->interactive = false;
    // Shows the cut-out 680 wide whatever its texture measures: a width of 340 is scaled by 2. The
    // 1 keeps a width of 0 out of the division.
    const double scale = 680.0 / std::max(1u, CutOutTexture->Width);
    ClippedPicture->setScaleX(scale);
    ClippedPicture->setScaleY(scale);
    ClippedPicture->setX(49);
    ClippedPicture->setY(150);
    addChild(ClippedPicture);

    // Hidden and not removed, because tryAgainClicked brings them back.
    Outline->visible = false;
    Picture->visible = false;
    HeadlineText->visible = false;
    OKButton->visible = true;
    TryAgainButton->visible = true;
}

// Gives the share of pixels at least half opaque, read from the top eight bits: an alpha of 128
// counts, 127 does not. One such pixel in a 2 x 2 picture gives 0.25, and a picture without pixels
// gives 0.
double ImageOutliner::opaqueShare(const platform::Bitmap& picture) {
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return 0;
    std::size_t opaque = 0;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = picture.row(y);
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) >= 128) ++opaque;
    }
    return double(opaque) / (double(w) * double(h));
}

void ImageOutliner::refuseCutOut(const std::string& why) {
    Console::warning(why);
    // With FinalImage gone, okClicked returns at its first check.
    releaseCutOut();
    // The outline stays in sight under the message, so the parent sees what went wrong; OK
    // takes it away and the parent draws again.
    Done = true;
    std::weak_ptr<ImageOutliner> weak = std::static_pointer_cast<ImageOutliner>(shared_from_this());
    ConfirmDialog::showMessage(zuvo::L["EmptyOutline"], [weak] {
        // The message may be answered after the outliner has been left; only the one still open is
        // reset.
        if (auto self = weak.lock(); self && self->Singleton == self) self->tryAgainClicked();
    });
}

void ImageOutliner::releaseCutOut() {
    // The picture leaves the screen before its page is disposed, so nothing on show still uses the
    // texture.
    if (ClippedPicture) ClippedPicture->removeFromParent();
    ClippedPicture.reset();
    disposePage(CutOutTexture);
    FinalImage.reset();
}

void ImageOutliner::okClicked() {
    if (!Done || !FinalImage) return;
    if (opaqueShare(*FinalImage) < MinOpaqueShare) return; // never stored: refused on closing
    Sounds::play(Sounds::Click);
    auto encoded = platform::codec::JpegXr::encode(*FinalImage);
    if (!encoded) {
        // Nothing is stored: the parent is back where the cut-out was asked for.
        Console::error("Error encoding picture: ", std::runtime_error(encoded.error()));
        tryAgainClicked();
        return;
    }
    std::shared_ptr<GameItem> added;
    // With no collection, or a built-in one, nothing is stored and added stays empty, but the
    // outliner is still left.
    if (CurrCollection && !CurrCollection->Builtin) {
        auto saved = CurrCollection->saveNewItem(*encoded);
        if (!saved) {
            // Not stored (the reason is logged): the parent is told, and the cut-out stays
            // for another try.
            Console::warning("Picture not saved, the cut-out is kept");
            ConfirmDialog::showFailure(saved.status(), "NoSpaceForPicture", "PictureNotSaved");
            return;
        }
        added = *saved;
    }
    leave(added);
}

void ImageOutliner::tryAgainClicked() {
    releaseCutOut();
    Sounds::play(Sounds::Click);
    Outline->visible = true;
    Picture->visible = true;
    HeadlineText->visible = true;
    OKButton->visible = false;
    TryAgainButton->visible = false;
    // Both flags go back together: a LeftThresholdArea still set would close the new line at its
    // second point.
    FirstPoint = true;
    LeftThresholdArea = false;
    StartX = StartY = 0;
    Done = false;
    // Path and line are emptied together, as move adds to both in step.
    CurrPath.clear();
    Outline->clear();
}

void ImageOutliner::backClicked() {
    Sounds::play(Sounds::Click);
    leave();
}

void ImageOutliner::leave(const std::shared_ptr<GameItem>& added) {
    // Holds the object through the rest of this method, since removing it from the stage and
    // clearing Singleton may drop the last other references.
    auto self = std::static_pointer_cast<ImageOutliner>(shared_from_this());
    auto collection = CurrCollection;
    // Has to come before the next screen is opened, or it would wipe out the handler that screen
    // sets.
    App::BackButtonHandler = nullptr; // the next screen sets its own
    removeFromParent();
    if (Singleton.get() == this) Singleton.reset();
    for (auto* b : {&OKButton, &TryAgainButton, &BackButton})
        if (*b) (*b)->ClickHandler = nullptr;
    // The outliner's own pictures go now, not when the last reference does.
    releaseCutOut();
    // Taken off before the photo's page is disposed, in the same order as in releaseCutOut.
    if (Picture) Picture->removeFromParent();
    disposePage(PhotoTexture);
    SourceImage.reset();
    if (HeadlineText) HeadlineText->removeFromParent();
    removeChildren();
    // The editor is preferred when its hook is set, and added is empty when nothing was stored.
    // Otherwise an existing main menu is shown again, and App::showMainMenu is the last resort.
    if (OpenCollectionEditor) {
        OpenCollectionEditor(collection, added);
    } else if (auto menu = std::dynamic_pointer_cast<MainMenu>(App::MainMenuContainer)) {
        menu->show();
    } else {
        App::showMainMenu();
    }
}

} // namespace kiwabi
