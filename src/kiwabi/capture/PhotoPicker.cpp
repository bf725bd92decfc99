// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/capture/PhotoPicker.h"

#include <algorithm>
#include <cmath>

#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTapTarget.h"
#include "glim/controls/GlimTouchScroller.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/capture/CaptureText.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/capture/CameraView.h"
#include "kiwabi/capture/ImageCapture.h"
#include "kiwabi/app/App.h"
#include "kiwabi/app/ChildLock.h"
#include "platform/camera/FileDrop.h"
#include "platform/camera/FolderPortal.h"
#include "platform/camera/PhotoWalk.h"
#include "platform/camera/Thumbnailer.h"
#include "platform/codec/ImageDecoder.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/TimeEvent.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace fs = std::filesystem;
using platform::camera::PhotoEntry;

namespace {
// Lets the user choose a photo from a scrolling grid, or take one with the camera, and reports
// through the callbacks set before launch. A folder walk hands batches to walked, which sorts them
// into AllPhotos and Albums; updateThumbnails makes cells near the view and requests their
// thumbnails, and uploadArrived turns the results into textures frame by frame. A photo is known
// by its index in Photos, so that list only grows until it is cleared together with the cells and
// the cache. close undoes what launch set up.
constexpr std::uint32_t BACKDROP_COLOUR = 0x27303F;
constexpr std::uint32_t TILE_COLOUR = 0x3A4558;
constexpr std::uint32_t SELECTED_COLOUR = 0x6A7FA3;
constexpr std::uint32_t STRIP_COLOUR = 0x8A2B2B;
constexpr double SWATCH = 16;  // side of the one-colour textures, stretched where used
constexpr double TAP_SLOP = 8; // a press that scrolled farther than this is no tap

std::shared_ptr<glim::GlimTexture> swatch(std::uint32_t colour) {
    auto shape = platform::vector::Shape::create();
    shape->graphics().beginFill(colour);
    shape->graphics().drawRect(0, 0, SWATCH, SWATCH);
    shape->graphics().endFill();
    return glim::GlimTexture::fromDisplayObject(shape);
}

// Cut between characters, never inside one's UTF-8 bytes.
std::string shortened(std::string name, std::size_t max) {
    if (name.size() <= max) return name;
    // The limit counts bytes, not characters: with max 40, a longer ASCII name keeps its first 38
    // bytes before the ellipsis. max must be at least 2, or the unsigned subtraction wraps round.
    std::size_t cut = max - 2;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "…";
}

// The whole page goes with the texture, so this suits only a texture that has its page to itself,
// as each thumbnail has. The pointer is emptied, so a second call does nothing.
void release(std::shared_ptr<glim::GlimTexture>& t) {
    if (t && t->Page) t->Page->dispose();
    t.reset();
}

std::string countText(std::size_t n) {
    if (n == 1) return zuvo::L["PhotoPickerOnePhoto"];
    // The translated text marks the number's place with {n}; a text without the mark is returned
    // as it is.
    std::string s = zuvo::L["PhotoPickerPhotos"];
    auto at = s.find("{n}");
    if (at != std::string::npos) s.replace(at, 3, std::to_string(n));
    return s;
}
} // namespace

PhotoPicker::PhotoPicker() {
    ID = "PhotoPicker";
    Represents = "photo picker";
}

// The thumbnailer's callback holds a plain this, so it is ended here, before the members that
// thumbnailArrived uses are destroyed.
PhotoPicker::~PhotoPicker() {
    Walk.reset();
    Thumbs.reset();
}

// Shares out the width left after both margins and the gaps between columns. Were the screen 1000
// wide, MARGIN 20, GAP 10 and COLUMNS 5, a cell would be (1000 - 40 - 40) / 5 = 184.
double PhotoPicker::cellSize() const {
    return (App::LogicalScreenWidth - 2 * MARGIN - (COLUMNS - 1) * GAP) / COLUMNS;
}

// Rows are taller in the folder list, where a name and a count stand under each cell. Cell
// positions, the content height and the row arithmetic in updateThumbnails must all use this same
// value.
double PhotoPicker::rowHeight() const {
    return cellSize() + GAP + (Showing == View::Folders ? LABEL_HEIGHT : 0);
}

// A cell of 150 at density 1 covers 150 screen pixels and gets 128, stretched a little; at density
// 2 it covers 300 and gets 256.
int PhotoPicker::thumbnailSide() const {
    // One texture pixel per screen pixel or close to it, in a power of two (no copy on upload).
    return cellSize() * glim::GlimUtils::ScreenPixelDensity <= 180 ? 128 : 256;
}

int PhotoPicker::thumbnailsShown() const {
    int n = 0;
    for (auto& [position, c] : Cells) n += c.Thumbnail != nullptr;
    return n;
}

std::size_t PhotoPicker::cacheCapacity() const {
    const std::size_t side = std::size_t(thumbnailSide());
    // The cells that may exist at once must all fit.
    const double view = Grid ? Grid->ViewHeight : App::LogicalScreenHeight;
    // Rows in the view and in KEEP_AHEAD views on either side of it, plus two for rows cut by the
    // edges. With a view of 1000, KEEP_AHEAD of 1 and rows of 200 that would be 15 + 2 = 17 rows.
    const std::size_t live = std::size_t(std::ceil(view * (1 + 2 * KEEP_AHEAD) / (cellSize() + GAP)) + 2) * COLUMNS;
    // A thumbnail takes four bytes a pixel, so 65,536 bytes at side 128 and 262,144 at side 256.
    // The byte budget gives way when the live cells need more.
    return std::max(live, CACHE_BYTES / (side * side * 4));
}

// Counts photos or albums without the camera's tile, so code that holds a grid position takes
// lead() off before comparing it with this.
int PhotoPicker::itemCount() const {
    switch (Showing) {
    case View::All: return int(AllPhotos.size());
    case View::Folders: return int(Albums.size());
    case View::Folder:
        // An OpenAlbum outside the list counts as empty, which lets photoAt index Albums without a
        // test of its own.
        return OpenAlbum >= 0 && std::size_t(OpenAlbum) < Albums.size() ? int(Albums[std::size_t(OpenAlbum)].Photos.size())
                                                                        : 0;
    }
    return 0;
}

// Turns a place in the current view, counted without the camera's tile, into an index into Photos,
// or -1 when the place does not exist.
int PhotoPicker::photoAt(int position) const {
    if (position < 0 || position >= itemCount()) return -1;
    switch (Showing) {
    case View::All: return AllPhotos[std::size_t(position)];
    // An album is pictured by its newest photo. front() is valid because walked makes an album
    // only when it has a photo to put into it.
    case View::Folders: return Albums[std::size_t(position)].Photos.front();
    case View::Folder: return Albums[std::size_t(OpenAlbum)].Photos[std::size_t(position)];
    }
    return -1;
}

void DesktopCamera::launch() {
    if (auto open = Picker.lock(); open && open->isOpen()) return;
    auto picker = std::make_shared<PhotoPicker>();
    // These four lambdas look up this object's callbacks when they run, so a callback set after
    // launch still counts. They hold a plain this, so this object must outlive the open picker.
    picker->OnComplete = [this](platform::Bytes file) {
        if (OnComplete) OnComplete(std::move(file));
    };
    picker->OnPhoto = [this](std::shared_ptr<platform::Bitmap> photo) {
        if (OnPhoto) OnPhoto(std::move(photo));
    };
    picker->OnCancel = [this] {
        if (OnCancel) OnCancel();
    };
    picker->OnError = [this](const std::string& error) {
        if (OnError) OnError(error);
    };
    // Only a weak reference is kept: the stage holds the picker while it shows, and once it has
    // closed the next launch makes a new one.
    Picker = picker;
    picker->launch();
}

void PhotoPicker::launch() {
    if (Open) return;
    Open = true;
    Root = platform::camera::PhotoFolder::folder();
    Cameras = platform::camera::Camera::list();
    Thumbs = std::make_unique<platform::camera::Thumbnailer>(thumbnailSide());
    Thumbs->OnThumbnail = [this](int photo, platform::Result<platform::Bitmap> t) {
        thumbnailArrived(photo, std::move(t));
    };
    build();
    // shared_from_this needs a picker that is owned by a shared_ptr, as self() does further down.
    if (App::GameStage) App::GameStage->addChild(shared_from_this());

    // Kept so that close can give the back key to its former owner. The handlers set here hold the
    // picker weakly, so leaving one in place does not keep the picker alive.
    PreviousBackHandler = App::BackButtonHandler;
    std::weak_ptr<PhotoPicker> weak = self();
    App::BackButtonHandler = [weak] {
        auto picker = weak.lock();
        if (!picker) return;
        // out of a folder's grid first, then out of the picker
        if (picker->Showing == View::Folder)
            picker->showFolders();
        else
            picker->cancel();
    };
    platform::camera::FileDrop::install();
    platform::camera::FileDrop::OnDrop = [weak](const std::string& path) {
        if (auto picker = weak.lock()) picker->pick(path);
    };
    zuvo::Time::frameListen(platform::fn(self(), &PhotoPicker::frameUpdate));
    // Comes after build, because a batch makes cells only when the Grid exists.
    startWalk();
    // Another folder only through the desktop's own chooser, and never for a locked child.
    if (!ChildLock::enabled())
        platform::camera::FolderPortal::probe([weak](bool available) {
            if (auto picker = weak.lock()) picker->portalAnswered(available);
        });
}

void PhotoPicker::startWalk() {
    std::weak_ptr<PhotoPicker> weak = self();
    Walk = std::make_unique<platform::camera::PhotoWalk>(Root, [weak](platform::camera::WalkBatch& batch) {
        if (auto picker = weak.lock()) picker->walked(batch);
    });
}

void PhotoPicker::portalAnswered(bool available) {
    // An answer equal to what the tabs already show needs no rebuilding. The lock is asked again
    // because it may have been switched on between the probe and its answer.
    if (!Open || available == PortalAvailable || ChildLock::enabled()) return;
    PortalAvailable = available;
    buildTabs();
}

void PhotoPicker::chooseOtherFolder() {
    if (!Open || !PortalAvailable || ChildLock::enabled()) return;
    std::weak_ptr<PhotoPicker> weak = self();
    platform::camera::FolderPortal::chooseFolder(zuvo::L["PhotoPickerChooseFolder"],
                                                 [weak](platform::Result<fs::path> folder) {
                                                     auto picker = weak.lock();
                                                     // The chooser answers later, by which time the
                                                     // picker may have closed or gone.
                                                     if (!picker || !picker->Open) return;
                                                     if (folder) {
                                                         picker->showFolder(*folder);
                                                     } else if (folder.error() != "cancelled") {
                                                         zuvo::Console::warning("Folder chooser: " + folder.error());
                                                     }
                                                 });
}

// Starts the picker over on another folder. Photo numbers begin at 0 again, so everything keyed by
// them has to be emptied before the new walk adds photos; a leftover in Failed, for example, would
// mark an unrelated photo as broken.
void PhotoPicker::showFolder(const fs::path& folder) {
    if (!Open) return;
    zuvo::Console::info("Photo picker: other folder " + folder.string());
    // The old walk ends first, so that none of its batches lands in the emptied lists.
    Walk.reset();
    // Replacing the thumbnailer ends the old one, whose results carry numbers that will soon mean
    // other photos.
    Thumbs = std::make_unique<platform::camera::Thumbnailer>(thumbnailSide());
    Thumbs->OnThumbnail = [this](int photo, platform::Result<platform::Bitmap> t) {
        thumbnailArrived(photo, std::move(t));
    };
    // The cells leave the grid before the textures they draw are disposed.
    clearCells();
    for (auto& [photo, entry] : Cache) release(entry.Texture);
    Cache.clear();
    Uses.clear();
    Pending.clear();
    Arrived.clear();
    Failed.clear();
    Photos.clear();
    AllPhotos.clear();
    Albums.clear();
    AlbumOf.clear();
    WalkDone = false;
    OtherFolder = folder;
    Root = folder;
    Showing = View::Folders; // made different so that the view below is built anew
    showView(View::All, -1);
    startWalk();
}

void PhotoPicker::build() {
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;
    // Added before the other children, so that the controls lie above it.
    auto blocker = std::make_shared<glim::GlimTapTarget>(W, H);
    blocker->ID = "PhotoPickerBlocker";
    addChild(blocker);

    Backdrop = swatch(BACKDROP_COLOUR);
    Tile = swatch(TILE_COLOUR);
    Selected = swatch(SELECTED_COLOUR);
    Strip = swatch(STRIP_COLOUR);
    auto backdrop = std::make_shared<glim::GlimImage>(Backdrop, false);
    backdrop->ID = "PhotoPickerBackdrop";
    backdrop->interactive = false;
    // One small texture is stretched to the size wanted: 1024 wide over a SWATCH of 16 is a scale
    // of 64. The tabs, cells and message strip are sized in the same way.
    backdrop->setScaleX(W / SWATCH);
    backdrop->setScaleY(H / SWATCH);
    addChild(backdrop);

    buildTitle();
    buildTabs();

    const int viewH = int(H - GRID_TOP - BOTTOM_BAR);
    Grid = std::make_shared<glim::GlimTouchScroller>(int(W - 2 * MARGIN), viewH);
    Grid->ID = "PhotoPickerGrid";
    Grid->Represents = "photo picker grid";
    Grid->ScrollHorizontal = false;
    Grid->setX(MARGIN);
    Grid->setY(GRID_TOP);
    Grid->ContentWidth = int(W - 2 * MARGIN);
    // The integer division rounds up to whole rows: with 5 columns, 11 cells give 15 / 5 = 3 rows
    // and 10 cells give 14 / 5 = 2. walked and showView set the height again whenever the number
    // of cells may have changed.
    Grid->ContentHeight = int(std::ceil((cellCount() + COLUMNS - 1) / COLUMNS * rowHeight()));
    addChild(Grid);

    CancelButton = std::make_shared<glim::GlimButton>(nullptr, Images::CancelButton, nullptr, false);
    CancelButton->ID = "PhotoPickerCancel";
    CancelButton->Represents = "photo picker cancel";
    const double cw = CancelButton->ButtonImage->width();
    CancelButton->setX((W - cw) / 2);
    CancelButton->setY(H - BOTTOM_BAR + 22);
    CancelButton->ClickHandler = [this](const std::optional<zuvo::Value>&) { cancel(); };
    addChild(CancelButton);
}

// Replaces the old line, because the text is an image fitted to its width. The later choice wins:
// the general title, then a folder chosen by the user, then the name of the open album.
void PhotoPicker::buildTitle() {
    if (Title) Title->removeFromParent();
    const double lineWidth = App::LogicalScreenWidth - 2 * MARGIN;
    std::string title = zuvo::L["PhotoPickerTitle"];
    if (!OtherFolder.empty()) title = shortened(OtherFolder.filename().string(), 60);
    if (Showing == View::Folder && OpenAlbum >= 0 && std::size_t(OpenAlbum) < Albums.size())
        title = shortened(Albums[std::size_t(OpenAlbum)].Name, 60);
    Title = fittedText(title, 40, 0xFFFFFF, true, lineWidth);
    Title->ID = "PhotoPickerTitle";
    Title->Represents = "photo picker title";
    Title->setX(MARGIN);
    Title->setY(18);
    addChild(Title);
}

// Makes all the tabs anew, since their width depends on how many there are and their colour on the
// view. With a screen 1000 wide, MARGIN 20 and GAP 10, two tabs would be 475 wide each and three
// about 313.
void PhotoPicker::buildTabs() {
    const int tabs = PortalAvailable ? 3 : 2;
    const double tabW = (App::LogicalScreenWidth - 2 * MARGIN - (tabs - 1) * GAP) / tabs;
    auto tab = [&](const std::string& label, const std::string& represents, int index, bool on) {
        auto b = std::make_shared<glim::GlimButton>(nullptr, on ? Selected : Tile, nullptr, false);
        b->ID = "PhotoPickerTab";
        b->Represents = represents + (on ? " selected" : "");
        b->ButtonImage->setScaleX(tabW / SWATCH);
        b->ButtonImage->setScaleY(TAB_HEIGHT / SWATCH);
        auto t = fittedText(label, 24, on ? 0xFFFFFF : 0xC9D3E3, on, tabW - 16);
        t->setX((tabW - t->width()) / 2);
        t->setY((TAB_HEIGHT - t->height()) / 2);
        b->addChild(t);
        b->setX(MARGIN + index * (tabW + GAP));
        b->setY(TAB_Y);
        addChild(b);
        return b;
    };
    for (auto* old : {&AllTab, &FoldersTab, &OtherTab})
        if (*old) {
            (*old)->removeFromParent();
            old->reset();
        }
    AllTab = tab(zuvo::L["PhotoPickerAll"], "photo picker all photos", 0, Showing == View::All);
    AllTab->ClickHandler = [this](const std::optional<zuvo::Value>&) { showAll(); };
    // Lit inside an open album as well. A press there leads back to the list of folders, as
    // showView sees a different view.
    FoldersTab = tab(zuvo::L["PhotoPickerFolders"], "photo picker folders", 1, Showing != View::All);
    FoldersTab->ClickHandler = [this](const std::optional<zuvo::Value>&) { showFolders(); };
    if (PortalAvailable) {
        OtherTab = tab(zuvo::L["PhotoPickerOther"], "photo picker other folder", 2, false);
        OtherTab->ClickHandler = [this](const std::optional<zuvo::Value>&) { chooseOtherFolder(); };
    }
}

void PhotoPicker::showAll() {
    showView(View::All, -1);
}

void PhotoPicker::showFolders() {
    showView(View::Folders, -1);
}

void PhotoPicker::openAlbum(int album) {
    if (album < 0 || std::size_t(album) >= Albums.size()) return;
    showView(View::Folder, album);
}

void PhotoPicker::showView(View view, int album) {
    if (!Open) return;
    // Compared before Showing and OpenAlbum are overwritten. With the same view the cells and the
    // scroll position stay, and only a message goes.
    const bool same = view == Showing && album == OpenAlbum;
    Showing = view;
    OpenAlbum = album;
    if (Message) {
        Message->removeFromParent();
        Message.reset();
    }
    if (same) return;
    clearCells();
    buildTitle();
    buildTabs();
    if (Grid) {
        Grid->ContentHeight = int(std::ceil((cellCount() + COLUMNS - 1) / COLUMNS * rowHeight()));
        Grid->scrollTo(0, 0);
    }
    // Until the walk is done an empty list may just mean that nothing has been found yet, so the
    // text for an empty folder waits.
    showEmpty(WalkDone && itemCount() == 0);
    updateThumbnails();
}

// Takes away only the buttons and their pictures; the textures stay in Cache for the next cells.
void PhotoPicker::clearCells() {
    for (auto& [position, cell] : Cells) cell.Button->removeFromParent();
    Cells.clear();
}

void PhotoPicker::showEmpty(bool empty) {
    for (auto& line : EmptyLines) line->removeFromParent();
    EmptyLines.clear();
    if (!empty) return;
    // A message in the middle of the empty grid, each line fitted to the screen's width.
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;
    auto name = Root.filename().string();
    // A path such as "/" has no last part, so it is named in full.
    if (name.empty()) name = Root.string();
    name = shortened(name, 40);
    const std::pair<std::string, double> lines[] = {{zuvo::L["PhotoPickerNoPhotos"] + " \u201C" + name + "\u201D", 32},
                                                    {zuvo::L["PhotoPickerDrop"], 24},
                                                    {zuvo::L["PhotoPickerFolder"], 24}};
    double y = H * 0.4;
    for (auto& [line, size] : lines) {
        auto t = fittedText(line, size, 0xC9D3E3, size > 30, W - 2 * MARGIN);
        t->ID = "PhotoPickerEmpty";
        t->Represents = "photo picker empty folder";
        t->setX((W - t->width()) / 2);
        t->setY(y);
        // The step follows the size of the line just placed: 51.2 below a line of 32 and 38.4
        // below one of 24.
        y += size * 1.6;
        addChild(t);
        EmptyLines.push_back(t);
    }
}

// Puts a strip with one line above the bottom bar, in place of an earlier message. It stays until
// showView or the next message takes it away.
void PhotoPicker::showMessage(const std::string& line) {
    if (Message) Message->removeFromParent();
    const double W = App::LogicalScreenWidth, H = App::LogicalScreenHeight;
    Message = std::make_shared<glim::GlimObjectContainer>();
    Message->ID = "PhotoPickerMessage";
    Message->Represents = "photo picker message";
    auto strip = std::make_shared<glim::GlimImage>(Strip, false);
    strip->interactive = false;
    const double h = 64;
    strip->setScaleX((W - 2 * MARGIN) / SWATCH);
    strip->setScaleY(h / SWATCH);
    Message->addChild(strip);
    auto t = fittedText(line, 26, 0xFFFFFF, true, W - 2 * MARGIN - 24);
    t->Represents = "photo picker message text";
    t->setX((W - 2 * MARGIN - t->width()) / 2);
    t->setY((h - t->height()) / 2);
    Message->addChild(t);
    Message->setX(MARGIN);
    Message->setY(H - BOTTOM_BAR - h - 8);
    // Lets touches through to the grid cells that lie under the strip.
    Message->interactive = false;
    addChild(Message);
}

void PhotoPicker::walked(platform::camera::WalkBatch& batch) {
    if (!Open) return;
    // Told keeps each path with its reason, so a second walk over the same folder does not repeat
    // its lines in the log. The line break keeps the two parts from running into each other.
    for (auto& [path, why] : batch.Skipped)
        if (Told.insert(path.string() + '\n' + why).second)
            zuvo::Console::info("Photo skipped (" + why + "): " + path.string());
    if (!batch.Photos.empty()) {
        // New photos are appended and those already there keep their numbers, which Cache,
        // Pending, Failed and the thumbnailer's requests refer to.
        const int first = int(Photos.size());
        for (auto& p : batch.Photos) Photos.push_back(std::move(p));
        auto newer = [this](int a, int b) {
            return platform::camera::newerFirst(Photos[std::size_t(a)], Photos[std::size_t(b)]);
        };
        std::vector<int> added;
        for (int i = first; i < int(Photos.size()); ++i) added.push_back(i);
        std::sort(added.begin(), added.end(), newer);
        // Only the new numbers were sorted; AllPhotos up to mid is in order from earlier batches.
        // Merging the two runs saves sorting the whole list for each batch, and of two equal
        // photos the one found earlier stays in front.
        const std::size_t mid = AllPhotos.size();
        AllPhotos.insert(AllPhotos.end(), added.begin(), added.end());
        std::inplace_merge(AllPhotos.begin(), AllPhotos.begin() + std::ptrdiff_t(mid), AllPhotos.end(), newer);
        for (int id : added) {
            const fs::path folder = Photos[std::size_t(id)].Path.parent_path();
            // The index is the one a new album would get. For a folder already known, emplace
            // changes nothing and returns the index it has.
            auto [it, isNew] = AlbumOf.emplace(folder.string(), int(Albums.size()));
            if (isNew) {
                Album a;
                a.Folder = folder;
                std::error_code ec;
                // Albums are named by their path below Root: with Root /photos, the folder
                // /photos/2020/trip is called "2020/trip". Photos directly in Root give "." and
                // take Root's own name.
                auto rel = folder.lexically_relative(Root);
                a.Name = rel.empty() || rel == "." ? Root.filename().string() : rel.string();
                if (a.Name.empty()) a.Name = folder.string();
                Albums.push_back(std::move(a));
            }
            Albums[std::size_t(it->second)].Photos.push_back(id); // already newest first
        }
        // The batch was in order, but its photos were appended behind older batches and may be
        // newer than those.
        for (auto& a : Albums) std::sort(a.Photos.begin(), a.Photos.end(), newer);
        // the open folder is found again by its path once the albums are in their new order
        const fs::path open = OpenAlbum >= 0 ? Albums[std::size_t(OpenAlbum)].Folder : fs::path();
        // Albums stand in the order of their newest photos, which the sort above has put at the
        // front of each.
        std::stable_sort(Albums.begin(), Albums.end(),
                         [&](const Album& a, const Album& b) { return newer(a.Photos.front(), b.Photos.front()); });
        // The sort moved the albums, so every index in this map has to be set again before the
        // next batch looks folders up.
        AlbumOf.clear();
        for (std::size_t i = 0; i < Albums.size(); ++i) {
            AlbumOf[Albums[i].Folder.string()] = int(i);
            if (!open.empty() && Albums[i].Folder == open) OpenAlbum = int(i);
        }
        // What each place of the grid shows may have moved: the cells are made again (their
        // thumbnails come from the cache).
        clearCells();
        if (Grid) Grid->ContentHeight = int(std::ceil((cellCount() + COLUMNS - 1) / COLUMNS * rowHeight()));
    }
    if (batch.Done) {
        WalkDone = true;
        Walk.reset();
        zuvo::Console::info("Photo picker: " + std::to_string(Photos.size()) + " photos in " +
                            std::to_string(Albums.size()) + " folders of " + Root.string());
    }
    showEmpty(WalkDone && itemCount() == 0);
    updateThumbnails();
}

// Runs once a frame. The second call is needed even when nothing was uploaded, because scrolling
// alone brings new rows into view.
void PhotoPicker::frameUpdate(zuvo::TimeEvent&) {
    uploadArrived();
    updateThumbnails();
}

void PhotoPicker::uploadArrived() {
    int uploads = 0;
    bool added = false;
    // The limit spreads a burst of finished thumbnails over several frames. Those that are no
    // longer wanted are skipped without counting towards it.
    while (!Arrived.empty() && uploads < UPLOADS_PER_FRAME) {
        auto [photo, bitmap] = std::move(Arrived.front());
        Arrived.pop_front();
        if (!Pending.erase(photo)) continue; // no longer wanted
        // Read before the bitmap is moved away below. The page and the texture are both side by
        // side, so the thumbnail has to be square.
        const int side = bitmap->width();
        // The page gets its pixels once and keeps no copy of them: after a context loss (rare)
        // the thumbnail is made again, here and now, from its file.
        auto held = std::make_shared<std::shared_ptr<platform::Bitmap>>(std::move(bitmap));
        // Copies of this function share one slot through held: the first call takes the bitmap
        // out, and later calls find the slot empty and decode the file again. The path is copied
        // because Photos may have changed by then. If the file cannot be read again, a square in
        // the tile's colour stands in.
        glim::TextureFactory pixels = [held, path = Photos[std::size_t(photo)].Path, side]() -> glim::TextureSource {
            if (*held) return glim::TextureSource(std::move(*held));
            auto again = platform::camera::Thumbnailer::make(path, side);
            return glim::TextureSource(std::make_shared<platform::Bitmap>(
                again ? std::move(*again) : platform::Bitmap(side, side, false, 0xFF000000u | TILE_COLOUR)));
        };
        auto page = glim::GlimTexturePage::create(glim::TextureSource(pixels),
                                                  glim::Rectangle{0, 0, double(side), double(side)}, false, 1);
        // The front of Uses is the photo used last. Its iterator is stored in the cache entry, so
        // that cached and evict need not search the list.
        Uses.push_front(photo);
        Cache[photo] = Cached{page->add("thumbnail", 0, 0, unsigned(side), unsigned(side)), Uses.begin()};
        ++uploads;
        added = true;
    }
    if (added) {
        // Comes before evict, so that new textures are already on their cells and count as shown
        // when the cache is trimmed.
        updateThumbnails();
        evict();
    }
}

// Makes the tile that opens the camera. It gets no position, since it takes the first place of the
// grid at the content's origin.
std::shared_ptr<glim::GlimButton> PhotoPicker::makeCameraCell() {
    const double cell = cellSize();
    auto button = std::make_shared<glim::GlimButton>(nullptr, Tile, nullptr, false);
    button->ButtonImage->setScaleX(cell / SWATCH);
    button->ButtonImage->setScaleY(cell / SWATCH);
    button->ID = "PhotoPickerCamera";
    button->Represents = "photo picker camera";
    // The tile is made again each time the cells are cleared, while its icon is kept until the
    // picker closes.
    if (!CameraIcon) {
        // A camera body with its lens, drawn once for the picker.
        auto shape = platform::vector::Shape::create();
        auto& g = shape->graphics();
        g.beginFill(0xFFFFFF);
        g.drawRoundRect(0, 14, 96, 64, 14);
        g.drawRoundRect(30, 2, 36, 20, 8);
        g.endFill();
        // A disc in the tile's colour over the white body looks like a ring cut out around the
        // lens.
        g.beginFill(TILE_COLOUR);
        g.drawCircle(48, 46, 22);
        g.endFill();
        g.beginFill(0xFFFFFF);
        g.drawCircle(48, 46, 14);
        g.endFill();
        CameraIcon = glim::GlimTexture::fromDisplayObject(shape);
    }
    auto icon = std::make_shared<glim::GlimImage>(CameraIcon, true);
    icon->interactive = false;
    // The icon is drawn 96 units wide; in a cell of 200 it gets 110, a scale of about 1.15.
    const double side = cell * 0.55, scale = side / 96;
    icon->setScaleX(scale);
    icon->setScaleY(scale);
    icon->setX((cell - side) / 2);
    icon->setY(cell * 0.18);
    button->addChild(icon);
    auto label = fittedText(zuvo::L["PhotoPickerCamera"], 22, 0xFFFFFF, true, cell - 12);
    label->setX((cell - label->width()) / 2);
    label->setY(cell * 0.72);
    button->addChild(label);
    button->ClickHandler = [this](const std::optional<zuvo::Value>&) {
        // Compares the content's offset now with the one stored when the finger went down. From
        // -300 to -312 is 12, more than TAP_SLOP, so the press was a scroll.
        if (Grid && std::abs(Grid->Content->y() - PressContentY) > TAP_SLOP) return;
        openCamera();
    };
    button->addEventListener(glim::TouchEvent::DOWN, platform::Listener([this](platform::Event&) {
                                 PressContentY = Grid ? Grid->Content->y() : 0;
                             }));
    Grid->Content->addChild(button);
    return button;
}

void PhotoPicker::openCamera() {
    // Does nothing while a chosen file is being read, as that file may be about to close the
    // picker, or while a camera view exists already.
    if (!Open || Reading || Cameras.empty() || Camera) return;
    std::weak_ptr<PhotoPicker> weak = self();
    // The picker owns the view, so the view's callbacks hold the picker weakly; strong references
    // would keep both alive in a ring.
    Camera = std::make_shared<CameraView>(
        Cameras,
        [weak](std::shared_ptr<platform::Bitmap> photo) {
            if (auto picker = weak.lock()) picker->shotTaken(std::move(photo));
        },
        [weak] {
            auto picker = weak.lock();
            if (!picker) return;
            picker->Camera.reset();
        });
    Camera->open(); // the view hides the picker while it shows
}

void PhotoPicker::shotTaken(std::shared_ptr<platform::Bitmap> photo) {
    // Emptied first, so that close does not cancel the view which has just delivered its shot.
    Camera.reset();
    if (!Open) return;
    // close removes the picker from the stage and with it possibly the last reference, yet OnPhoto
    // is a member that is still to be called.
    auto keep = self();
    close();
    if (OnPhoto) OnPhoto(std::move(photo));
}

// Makes the button for one place of the grid. position includes the camera's tile and decides
// where the button stands; number leaves the tile out and serves as the album's index and for the
// names.
std::shared_ptr<glim::GlimButton> PhotoPicker::makeCell(int position, int photo) {
    const double cell = cellSize(), rowH = rowHeight();
    // The photo's own number counts from the first photo, after the camera's tile.
    const int number = position - lead();
    auto button = std::make_shared<glim::GlimButton>(nullptr, Tile, nullptr, false);
    button->ButtonImage->setScaleX(cell / SWATCH);
    button->ButtonImage->setScaleY(cell / SWATCH);
    // With 5 columns, position 7 stands in column 2 of row 1, both counted from 0.
    button->setX(double(position % COLUMNS) * (cell + GAP));
    button->setY(double(position / COLUMNS) * rowH);
    if (Showing == View::Folders) {
        const Album& a = Albums[std::size_t(number)];
        button->ID = "PhotoPickerAlbum" + std::to_string(number + 1);
        button->Represents = "photo picker folder " + a.Name;
        auto name = fittedText(shortened(a.Name, 40), 20, 0xFFFFFF, true, cell);
        name->Represents = "photo picker folder " + a.Name + " name";
        name->setY(cell + 4);
        button->addChild(name);
        auto count = fittedText(countText(a.Photos.size()), 18, 0xC9D3E3, false, cell);
        count->Represents = "photo picker folder " + a.Name + " count";
        count->setY(cell + 28);
        button->addChild(count);
    } else {
        button->ID = "PhotoPickerThumbnail" + std::to_string(number + 1);
        button->Represents = "photo picker thumbnail " + std::to_string(number + 1);
    }
    // A cell made again for a photo that failed earlier shows the failure at once, as no new
    // request will be sent for it.
    if (Failed.count(photo)) button->ButtonImage->setTint(0x884444);
    // Holds the place and not the photo. That stays right because walked and showView clear the
    // cells whenever the order or the list changes.
    button->ClickHandler = [this, position](const std::optional<zuvo::Value>&) { cellClicked(position); };
    button->addEventListener(glim::TouchEvent::DOWN, platform::Listener([this](platform::Event&) {
                                 PressContentY = Grid ? Grid->Content->y() : 0;
                             }));
    Grid->Content->addChild(button);
    return button;
}

// Brings the cells into line with the scroll position: removes those far away, makes those near
// the view, hangs on the thumbnails the cache has and requests the others. It may be called at any
// time, since it looks up what exists before making or asking for anything.
void PhotoPicker::updateThumbnails() {
    if (!Open || !Grid || !Thumbs) return;
    const double rowH = rowHeight();
    // The content moves up as the user scrolls down, so a content y of -600 means that the view
    // begins 600 below the top.
    const double top = -Grid->Content->y(), view = Grid->ViewHeight;
    // Grid places: the camera's tile (in "All photos"), then the photos or albums.
    const int count = cellCount(), first = lead();
    const int lastRow = (count + COLUMNS - 1) / COLUMNS - 1;
    // With no cells lastRow is -1; the inner max keeps the upper bound at 0, as std::clamp needs
    // bounds in order.
    auto rowOf = [&](double y) { return std::clamp(int(std::floor(y / rowH)), 0, std::max(0, lastRow)); };
    // With rows of 200, a view of 800, top at 1000 and a LOAD_AHEAD of 0.5, the range would be 600
    // to 2200, thus rows 3 to 11.
    const int loadFirst = rowOf(top - LOAD_AHEAD * view), loadLast = rowOf(top + view + LOAD_AHEAD * view);
    // KEEP_AHEAD must not be smaller than LOAD_AHEAD, or cells at the edge would be made and
    // removed again in every frame.
    const int keepFirst = rowOf(top - KEEP_AHEAD * view), keepLast = rowOf(top + view + KEEP_AHEAD * view);
    const int viewFirst = rowOf(top), viewLast = rowOf(top + view);

    // Cells far from the view go; their thumbnails stay in the cache.
    for (auto it = Cells.begin(); it != Cells.end();) {
        const int row = it->first / COLUMNS;
        if (row >= keepFirst && row <= keepLast && it->first < count) {
            ++it;
            continue;
        }
        it->second.Button->removeFromParent();
        it = Cells.erase(it);
    }
    if (count == 0) return;
    // The rows in view first, then those below, then those above.
    std::vector<int> order;
    for (int r = viewFirst; r <= viewLast; ++r) order.push_back(r);
    for (int r = viewLast + 1; r <= loadLast; ++r) order.push_back(r);
    for (int r = viewFirst - 1; r >= loadFirst; --r) order.push_back(r);
    std::set<int> wanted;
    for (int row : order)
        for (int c = 0; c < COLUMNS; ++c) {
            const int position = row * COLUMNS + c;
            // The last row may be only partly filled.
            if (position >= count) break;
            // Creates an empty entry for a place that has none, which is why Button is tested
            // before use below.
            auto& cell = Cells[position];
            if (position < first) {
                if (!cell.Button) cell.Button = makeCameraCell();
                continue;
            }
            const int photo = photoAt(position - first);
            if (!cell.Button) {
                cell.Photo = photo;
                cell.Button = makeCell(position, photo);
            }
            wanted.insert(photo);
            if (cell.Thumbnail) continue;
            // Looking it up also marks the texture as used last, which puts off its eviction.
            if (auto texture = cached(photo)) {
                auto image = std::make_shared<glim::GlimImage>(texture, true);
                image->interactive = false;
                image->ID = cell.Button->ID + "Picture";
                image->Represents = cell.Button->Represents + " picture";
                // A texture 128 wide in a cell of 184 is scaled by 1.4375.
                const double scale = cellSize() / texture->Width;
                image->setScaleX(scale);
                image->setScaleY(scale);
                cell.Button->addChild(image);
                cell.Thumbnail = image;
            } else if (!Pending.count(photo) && !Failed.count(photo)) {
                // Entered before the request goes out, because thumbnailArrived discards results
                // for photos that are not in this set.
                Pending.insert(photo);
                Thumbs->request(photo, Photos[std::size_t(photo)].Path);
            }
        }
    // Cells made ahead are not drawn until they come into view (the scroller clips, but
    // every quad it clips still costs the rasteriser).
    for (auto& [position, cell] : Cells) {
        const int row = position / COLUMNS;
        // Uses the rows in view, a narrower range than the one cells are made for.
        cell.Button->visible = row >= viewFirst && row <= viewLast;
    }
    // Requests no cell near the view waits for any more are dropped.
    for (auto it = Pending.begin(); it != Pending.end();) {
        if (wanted.count(*it)) {
            ++it;
            continue;
        }
        Thumbs->cancel(*it);
        const int photo = *it;
        // A thumbnail that is decoded but not yet uploaded goes too. Its photo is then neither
        // cached, pending nor failed, so it is requested afresh when its cell comes near again.
        Arrived.remove_if([photo](const auto& a) { return a.first == photo; });
        it = Pending.erase(it);
    }
}

std::shared_ptr<glim::GlimTexture> PhotoPicker::cached(int photo) {
    auto it = Cache.find(photo);
    if (it == Cache.end()) return nullptr;
    // splice moves the entry to the front without copying it, so the iterator stored in Cache
    // stays valid.
    Uses.splice(Uses.begin(), Uses, it->second.Use);
    return it->second.Texture;
}

// Trims the cache from the photo used longest ago, sparing textures that a cell still draws. With
// Uses a, b, c, d, room for 2 and d on a cell, c and b go while a and d stay. If too many are on
// cells, the cache stays above its capacity.
void PhotoPicker::evict() {
    std::set<int> shown;
    for (auto& [position, cell] : Cells)
        if (cell.Thumbnail) shown.insert(cell.Photo);
    const std::size_t capacity = cacheCapacity();
    for (auto it = Uses.end(); Cache.size() > capacity && it != Uses.begin();) {
        --it;
        if (shown.count(*it)) continue;
        auto entry = Cache.find(*it);
        release(entry->second.Texture);
        Cache.erase(entry);
        // erase returns the entry behind the removed one, and the step back at the loop's start
        // then reaches the one before it.
        it = Uses.erase(it);
    }
}

void PhotoPicker::thumbnailArrived(int photo, platform::Result<platform::Bitmap> thumbnail) {
    if (!Open || photo < 0 || std::size_t(photo) >= Photos.size()) return;
    if (!Pending.count(photo)) return; // no longer wanted
    if (!thumbnail) {
        Pending.erase(photo);
        // Keeps updateThumbnails from asking for the same broken photo in every frame.
        Failed.insert(photo);
        zuvo::Console::warning("No thumbnail for " + Photos[std::size_t(photo)].Path.string() + ": " +
                               thumbnail.error());
        for (auto& [position, cell] : Cells)
            if (cell.Photo == photo) cell.Button->ButtonImage->setTint(0x884444);
        return;
    }
    // made into a texture at the next frame (stays pending until then)
    Arrived.emplace_back(photo, std::make_shared<platform::Bitmap>(std::move(*thumbnail)));
}

void PhotoPicker::cellClicked(int position) {
    // The camera's tile has no photo, so its place turns negative here and is refused below.
    position -= lead();
    if (!Open || position < 0 || position >= itemCount()) return;
    if (Grid && std::abs(Grid->Content->y() - PressContentY) > TAP_SLOP) return;
    if (Showing == View::Folders) {
        openAlbum(position);
        return;
    }
    pick(Photos[std::size_t(photoAt(position))].Path);
}

std::shared_ptr<PhotoPicker> PhotoPicker::self() {
    return std::static_pointer_cast<PhotoPicker>(shared_from_this());
}

// Starts reading a file, whether its cell was tapped or it was dropped on the window, so the path
// need not be one of Photos. Reading lets one file through at a time, and a drop is ignored while
// a camera view exists.
void PhotoPicker::pick(fs::path file) {
    if (!Open || Reading || Camera) return;
    Reading = true;
    zuvo::Console::info("Photo picked: " + file.string());
    std::weak_ptr<PhotoPicker> weak = self();
    platform::camera::PhotoFolder::readAsync(file, [weak, file](platform::Result<platform::Bytes> bytes) {
        if (auto picker = weak.lock()) picker->picked(file, std::move(bytes));
    });
}

void PhotoPicker::picked(const fs::path& file, platform::Result<platform::Bytes> bytes) {
    // Cleared before the tests below, so that after a file is refused the user can choose another.
    Reading = false;
    if (!Open) return;
    if (!bytes) {
        zuvo::Console::warning("Photo cannot be read: " + bytes.error());
        showMessage(zuvo::L["PhotoPickerCannotOpen"]);
        return;
    }
    // Refused here, from its header, a photo stays a choice the parent can change: the
    // picker says why and stays open.
    auto check = platform::codec::ImageDecoder::check(bytes->data(), bytes->size(), ImageCapture::PhotoSize);
    if (!check) {
        zuvo::Console::warning("Photo refused: " + file.string() + ": " + check.error());
        // Matches "Too large" as well as "too large". The choice of message rests on the wording
        // of the decoder's error, so a change there has to be made here too.
        const bool large = check.error().find("oo large") != std::string::npos;
        showMessage(zuvo::L[large ? "PhotoPickerTooLarge" : "PhotoPickerCannotOpen"]);
        return;
    }
    auto keep = self(); // the stage held the last reference
    // Closed before the callback runs, so that a callee who launches the capture screen again does
    // not find this picker still open.
    close();
    if (OnComplete) OnComplete(std::move(*bytes));
}

void PhotoPicker::cancel() {
    if (!Open) return;
    auto keep = self();
    close();
    if (OnCancel) OnCancel();
}

// Takes down everything launch built. It drops the stage's reference, so a caller that goes on
// using the picker must hold one of its own.
void PhotoPicker::close() {
    // Set first, so that anything the steps below trigger finds the picker closed and returns
    // early.
    Open = false;
    // Moved into a local before cancelling: the view's close callback resets Camera, and without
    // the local that would destroy the view in the middle of its own call.
    if (auto camera = std::move(Camera)) camera->cancel();
    // Must name the same object and method as the frameListen call in launch.
    if (zuvo::Time::Singleton) zuvo::Time::stopFrameListen(platform::fn(self(), &PhotoPicker::frameUpdate));
    platform::camera::FileDrop::OnDrop = nullptr;
    App::BackButtonHandler = std::move(PreviousBackHandler);
    PreviousBackHandler = nullptr;
    Walk.reset();   // stops the walk; what it found since is dropped
    platform::camera::FolderPortal::closeChooser();
    Thumbs.reset(); // waits for the decodes under way; their results are dropped
    removeFromParent();
    removeChildren();
    Cells.clear();
    // The buttons and pictures were removed above, so no child of the picker draws these textures
    // any more.
    for (auto& [photo, entry] : Cache) release(entry.Texture);
    Cache.clear();
    Uses.clear();
    Pending.clear();
    Arrived.clear();
    Photos.clear();
    AllPhotos.clear();
    Albums.clear();
    AlbumOf.clear();
    EmptyLines.clear();
    Grid.reset();
    CancelButton.reset();
    AllTab.reset();
    FoldersTab.reset();
    OtherTab.reset();
    Title.reset();
    Message.reset();
    // The one-colour textures go last, after the controls that were stretched from them.
    release(Backdrop);
    release(Tile);
    release(Selected);
    release(Strip);
    release(CameraIcon);
}

} // namespace kiwabi
