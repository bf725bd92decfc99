#pragma once
// The desktop's camera capture screen: a full-screen photo picker on the game stage over the
// image files of the photo folder, newest first, in a scrolling grid of thumbnails with a
// cancel button. A file dropped onto the window while it shows is taken as the pick.
// Thumbnails are made on worker threads and fill in as they arrive; only the rows near the
// view hold one, so a folder of any size costs a few screens of thumbnails.
//
// DesktopCamera is the capture screen photo capture keeps for the app's whole run; each launch
// puts up a new picker that only the stage holds, so nothing of it outlives the stage.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "kiwabi/capture/CaptureScreen.h"
#include "platform/Result.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/vector/Bitmap.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTexture;
class GlimTouchScroller;
} // namespace glim
namespace platform::camera {
class Thumbnailer;
}
namespace zuvo {
class TimeEvent;
}

namespace kiwabi {

class PhotoPicker;

class DesktopCamera : public CaptureScreen {
public:
    void launch() override;
    // The picker on screen, if any.
    std::shared_ptr<PhotoPicker> picker() const { return Picker.lock(); }

private:
    std::weak_ptr<PhotoPicker> Picker;
};

class PhotoPicker : public glim::GlimObjectContainer, public CaptureScreen {
public:
    static constexpr int COLUMNS = 4;
    static constexpr double MARGIN = 24, GAP = 12, GRID_TOP = 118, BOTTOM_BAR = 130;
    // The newest this many photos are offered.
    static constexpr std::size_t MAX_PHOTOS = 500;
    // Rows this many views above or below the view get thumbnails; farther ones let theirs go.
    static constexpr double LOAD_AHEAD = 1, KEEP_AHEAD = 3;

    PhotoPicker();
    ~PhotoPicker() override;

    void launch() override;
    bool isOpen() const { return Open; }

    // The photos on offer and the cells that show them, in the same order.
    std::vector<platform::camera::PhotoEntry> Photos;
    struct Cell {
        std::shared_ptr<glim::GlimButton> Button;
        std::shared_ptr<glim::GlimImage> Thumbnail; // none until it arrives (or after it is let go)
        bool Requested = false;
        bool Failed = false;
    };
    std::vector<Cell> Cells;
    std::shared_ptr<glim::GlimTouchScroller> Grid;
    std::shared_ptr<glim::GlimButton> CancelButton;

    double cellSize() const;
    int thumbnailSide() const;
    int thumbnailsShown() const;
    // The file is picked (the same as a tap on its thumbnail, or a drop).
    void pick(std::filesystem::path file);
    void cancel();

private:
    std::shared_ptr<PhotoPicker> self();
    void build();
    void close();
    void frameUpdate(zuvo::TimeEvent& e);
    void updateThumbnails();
    void thumbnailArrived(int index, platform::Result<platform::Bitmap> thumbnail);
    void cellClicked(int index);

    bool Open = false;
    std::unique_ptr<platform::camera::Thumbnailer> Thumbs;
    std::shared_ptr<glim::GlimTexture> Backdrop, Tile;
    std::function<void()> PreviousBackHandler;
    double PressContentY = 0;
};

} // namespace kiwabi
