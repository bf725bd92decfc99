// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's camera capture screen: a full-screen photo picker on the game stage over the
// photos of the pictures folder and its subfolders. "All photos" shows every one of them
// newest first, like a phone's camera roll; "Folders" shows each folder that has photos, with
// its newest photo and its count, and opens to that folder's own grid. The folder tree is
// read on a worker and the grids fill in as it finds photos. A file dropped onto the window
// while the picker shows is taken as the pick. A photo that cannot be opened (too large for
// the decoders' memory bounds, damaged, not a picture) leaves the picker open with a plain
// message saying so.
//
// Memory: only the grid cells near the view exist (a few rows of buttons), and thumbnails
// live in a least-recently-used cache of at most CACHE_BYTES of pixels (or the cells near the
// view, when those need more), so scrolling through any number of photos costs the same; each
// photo found costs its file's path and dates (about 100 bytes).
//
// When the computer has a camera (or the command line names a stand-in), the first tile of
// "All photos" is the camera: it opens the live view (CameraView), whose shot is the pick.
//
// DesktopCamera is the capture screen photo capture keeps for the app's whole run; each launch
// puts up a new picker that only the stage holds, so nothing of it outlives the stage.
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "glim/display/GlimObjectContainer.h"
#include "kiwabi/capture/CaptureScreen.h"
#include "platform/Result.h"
#include "platform/camera/Camera.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/vector/Bitmap.h"

namespace glim {
class GlimButton;
class GlimImage;
class GlimTexture;
class GlimTouchScroller;
} // namespace glim
namespace platform::camera {
class PhotoWalk;
class Thumbnailer;
} // namespace platform::camera
namespace zuvo {
class TimeEvent;
}

namespace kiwabi {

class CameraView;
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
    static constexpr double MARGIN = 24, GAP = 12, GRID_TOP = 132, BOTTOM_BAR = 130;
    static constexpr double TAB_Y = 74, TAB_HEIGHT = 46, LABEL_HEIGHT = 54;
    // Cells this many views above or below the view are made (and their thumbnails asked
    // for); farther ones go.
    static constexpr double LOAD_AHEAD = 0.5, KEEP_AHEAD = 1;
    // The thumbnail cache's pixels: each thumbnail is a texture only (its page keeps no copy).
    static constexpr std::size_t CACHE_BYTES = 4u * 1024 * 1024;
    // Thumbnails made into textures in one frame at most: the rest wait for the next frames,
    // so a burst of arrivals never makes one frame long.
    static constexpr int UPLOADS_PER_FRAME = 3;

    enum class View { All, Folders, Folder };

    PhotoPicker();
    ~PhotoPicker() override;

    // Files passed by that have been logged this run (each is logged once).
    static inline std::set<std::string> Told;
    static void reset() { Told.clear(); }

    void launch() override;
    bool isOpen() const { return Open; }

    // Every photo found, in the order found: a photo's index here is its number.
    std::vector<platform::camera::PhotoEntry> Photos;
    // The photos' numbers, newest first.
    std::vector<int> AllPhotos;
    struct Album {
        std::filesystem::path Folder;
        std::string Name;        // the folder's path below the pictures folder ("2024/06")
        std::vector<int> Photos; // newest first
    };
    // Folders with photos, the one with the newest photo first.
    std::vector<Album> Albums;
    bool WalkDone = false;
    View Showing = View::All;
    int OpenAlbum = -1;

    // The cells that exist, by their place in the grid shown.
    struct Cell {
        std::shared_ptr<glim::GlimButton> Button;
        std::shared_ptr<glim::GlimImage> Thumbnail; // none until its picture is in the cache
        int Photo = -1;                             // the photo it shows (an album's newest)
    };
    std::map<int, Cell> Cells;
    std::shared_ptr<glim::GlimTouchScroller> Grid;
    std::shared_ptr<glim::GlimButton> CancelButton, AllTab, FoldersTab;
    // "Other folder…": the desktop's folder chooser, shown once a portal has answered that it
    // is there, never under the child lock.
    std::shared_ptr<glim::GlimButton> OtherTab;
    bool PortalAvailable = false;
    // The folder shown instead of the pictures folder, once one was chosen.
    std::filesystem::path OtherFolder;
    std::shared_ptr<glim::GlimObjectContainer> Message; // a photo that could not be opened

    double cellSize() const;
    double rowHeight() const;
    int thumbnailSide() const;
    // Cells showing their thumbnail; thumbnails held by the cache.
    int thumbnailsShown() const;
    std::size_t cachedThumbnails() const { return Cache.size(); }
    std::size_t cacheCapacity() const;
    // What the grid shown holds: photos, or albums in the Folders view.
    int itemCount() const;
    // The cameras offered (the camera tile shows when there is one), and the tiles before the
    // first photo in the grid shown (the camera's, in "All photos").
    std::vector<platform::camera::CameraDevice> Cameras;
    int lead() const { return Showing == View::All && !Cameras.empty() ? 1 : 0; }
    int cellCount() const { return itemCount() + lead(); }
    // The live camera view over the picker, while it shows.
    std::shared_ptr<CameraView> Camera;
    void openCamera();
    // The photo at a place of the grid shown (an album's newest photo), -1 past the end.
    int photoAt(int position) const;

    void showAll();
    void chooseOtherFolder();
    // Shows the photos under folder (the chooser's answer) in place of the pictures folder's.
    void showFolder(const std::filesystem::path& folder);
    void showFolders();
    void openAlbum(int album);
    // The file is picked (the same as a tap on its thumbnail, or a drop).
    void pick(std::filesystem::path file);
    void cancel();

private:
    struct Cached {
        std::shared_ptr<glim::GlimTexture> Texture;
        std::list<int>::iterator Use;
    };

    std::shared_ptr<PhotoPicker> self();
    void build();
    void buildTitle();
    void buildTabs();
    void showView(View view, int album);
    void clearCells();
    void showEmpty(bool empty);
    void showMessage(const std::string& text);
    void close();
    void walked(platform::camera::WalkBatch& batch);
    void startWalk();
    void portalAnswered(bool available);
    void frameUpdate(zuvo::TimeEvent& e);
    void updateThumbnails();
    std::shared_ptr<glim::GlimButton> makeCell(int position, int photo);
    void thumbnailArrived(int photo, platform::Result<platform::Bitmap> thumbnail);
    std::shared_ptr<glim::GlimTexture> cached(int photo);
    void evict();
    void cellClicked(int position);
    void picked(const std::filesystem::path& file, platform::Result<platform::Bytes> bytes);
    void shotTaken(std::shared_ptr<platform::Bitmap> photo);
    std::shared_ptr<glim::GlimButton> makeCameraCell();

    bool Open = false;
    bool Reading = false; // a pick's file is being read
    std::unique_ptr<platform::camera::Thumbnailer> Thumbs;
    std::unique_ptr<platform::camera::PhotoWalk> Walk;
    std::filesystem::path Root;
    std::unordered_map<std::string, int> AlbumOf; // folder path -> index in Albums
    std::set<int> Pending, Failed;
    // Thumbnails made and not yet turned into textures, oldest first.
    std::list<std::pair<int, std::shared_ptr<platform::Bitmap>>> Arrived;
    void uploadArrived();
    std::unordered_map<int, Cached> Cache;
    std::list<int> Uses; // most recently used first
    std::shared_ptr<glim::GlimTexture> Backdrop, Tile, Selected, Strip, CameraIcon;
    std::shared_ptr<glim::GlimImage> Title;
    std::vector<std::shared_ptr<glim::GlimObject>> EmptyLines;
    std::function<void()> PreviousBackHandler;
    double PressContentY = 0;
};

} // namespace kiwabi
