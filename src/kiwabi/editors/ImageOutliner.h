// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen on which a parent draws, with one finger, an outline round the thing in a fresh
// photo. The outline closes by itself when the finger comes back near where it started; the
// inside is cut out, fitted into a transparent 512 x 512 picture and shown for approval. "OK"
// stores it as a new item of the collection, "Try again" lets the parent draw again; OK and
// the back button both lead back to the collection editor.
//
//   ImageOutliner::show(photo, collection);   // nothing when one is already open
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "platform/Files.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/Graphics.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimLine;
class GlimTexture;
} // namespace glim

namespace kiwabi {

class Collection;
class GameItem;

class ImageOutliner : public glim::GlimObjectContainer {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    static inline std::shared_ptr<ImageOutliner> Singleton;
    static constexpr double LineWidth = 4;
    static constexpr double NearnessThreshold = 15;
    static constexpr unsigned MaxOutlinePoints = 2000;
    static constexpr int MaxWorkingSide = 2048;
    static constexpr int PictureSize = 512;
    static constexpr double OutlineSpan = 506;
    static constexpr double PhotoSpan = 700;
    // A cut-out with fewer than 1 % of its pixels at least half opaque is refused: an outline
    // out along a line and back encloses nothing, and the games would show a blank picture.
    static constexpr double MinOpaqueShare = 0.01;

    // Opens a collection editor on the collection when the outliner leaves (the editor's own
    // code installs it); with none, the main menu shows again.
    // added: the item OK has just made, none when the parent came back without one.
    static inline std::function<void(const CollectionPtr&, const std::shared_ptr<GameItem>& added)>
        OpenCollectionEditor;
    // No outliner and no link to the editor, as at start.
    static void reset() {
        Singleton.reset();
        OpenCollectionEditor = nullptr;
    }

    // The working copy of a photo: the photo scaled (when a side exceeds 2048) into the
    // top-left Width x Height pixels of a black power-of-two bitmap.
    struct WorkingPhoto {
        std::shared_ptr<platform::Bitmap> Bitmap;
        int Width = 0, Height = 0;
    };
    static WorkingPhoto prepare(const platform::Bitmap& photo);

    static void show(std::shared_ptr<platform::Bitmap> photo, CollectionPtr collection);

    ImageOutliner(WorkingPhoto photo, CollectionPtr collection);
    ~ImageOutliner() override;

    double ScreenScaleFactor = 1, ScaledLineWidth = LineWidth, ScaledNearnessThreshold = NearnessThreshold;
    CollectionPtr CurrCollection;
    std::shared_ptr<platform::Bitmap> SourceImage;
    int SourceWidth = 0, SourceHeight = 0;
    std::shared_ptr<glim::GlimImage> Picture;
    double PicScale = 1, PicScaledWidth = 0, PicScaledHeight = 0;
    std::shared_ptr<glim::GlimLine> Outline;
    std::vector<platform::vector::PathCommand> CurrPath; // in photo units
    bool FirstPoint = true;
    double StartX = 0, StartY = 0;
    bool LeftThresholdArea = false;
    bool Done = false;
    std::shared_ptr<platform::Bitmap> FinalImage;
    std::shared_ptr<glim::GlimImage> ClippedPicture;
    std::shared_ptr<glim::GlimImage> HeadlineText;
    std::shared_ptr<glim::GlimButton> OKButton, TryAgainButton, BackButton;

    // One finger position in centre-stage coordinates (what a down or a drag does).
    void move(double localX, double localY);
    // The cut-out of the current path from the working photo (photo units, pixel density
    // given): a transparent 512 x 512 picture with the outline's longer side 506 pixels long.
    static std::shared_ptr<platform::Bitmap> cutOut(const platform::Bitmap& source, double pixelDensity,
                                                    const std::vector<platform::vector::PathCommand>& path);

    // The share of the picture's pixels that are at least half opaque.
    static double opaqueShare(const platform::Bitmap& picture);

    void okClicked();
    void tryAgainClicked();
    void backClicked();

private:
    void build();
    void closeOutline();
    void leave(const std::shared_ptr<GameItem>& added = nullptr);
    // The cut-out was refused: the message, then the parent draws again.
    void refuseCutOut(const std::string& why);
    void releaseCutOut();

    std::shared_ptr<glim::GlimTexture> PhotoTexture, CutOutTexture;
};

} // namespace kiwabi
