/*
 * Shows the photo folder as a grid on the game stage and reports a pick, a cancel or a read error.
 * DesktopCamera::launch makes a picker, forwards its callbacks and opens it; the picker's own
 * launch lists the photos, builds the display and takes over the back button, file drops and a
 * frame listener. On each frame updateThumbnails asks for pictures near the view and lets far ones
 * go, while thumbnailArrived puts the results into their cells. Taps, drops and the back button
 * lead to pick or cancel, which close the picker before they report.
 */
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
#include "kiwabi/assets/Images.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/camera/FileDrop.h"
#include "platform/camera/Thumbnailer.h"
#include "platform/vector/Shape.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/TimeEvent.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

namespace {
constexpr std::uint32_t BACKDROP_COLOUR = 0x27303F;
constexpr std::uint32_t TILE_COLOUR = 0x3A4558;
constexpr double SWATCH = 16;  // side of the one-colour textures, stretched where used
constexpr double TAP_SLOP = 8; // a press that scrolled farther than this is no tap

std::shared_ptr<glim::GlimTexture> swatch(std::uint32_t colour) {
    auto shape = platform::vector::Shape::create();
    shape->graphics().beginFill(colour);
    shape->graphics().drawRect(0, 0, SWATCH, SWATCH);
    shape->graphics().endFill();
    return glim::GlimTexture::fromDisplayObject(shape);
}

// One line of text, drawn smaller when it is wider than maxWidth.
std::shared_ptr<glim::GlimImage> text(const std::string& s, double size, std::uint32_t colour, bool bold,
                                      double maxWidth) {
    platform::vector::TextFormat f("Arial", size, colour, bold);
    auto image = glim::GlimImage::fromText(s, f, true);
    image->interactive = false;
    auto b = image->getLocalBounds();
    const double w = b ? b->width : 0;
    // With maxWidth 400 and a measured width of 500 both scales become 0.8. Text without bounds
    // counts as width 0 and is never divided by.
    if (w > maxWidth) {
        image->setScaleX(maxWidth / w);
        image->setScaleY(maxWidth / w);
    }
    return image;
}

void release(std::shared_ptr<glim::GlimTexture>& t) {
    if (t && t->Page) t->Page->dispose();
    t.reset();
}
} // namespace

PhotoPicker::PhotoPicker() {
    ID = "PhotoPicker";
    Represents = "photo picker";
}

// The thumbnailer's callback holds a raw pointer to this picker, so the thumbnailer goes while the
// cells and photos still exist.
PhotoPicker::~PhotoPicker() {
    Thumbs.reset();
}

// The columns share what the margins and gaps leave: a screen width of 768 gives (768 - 48 - 36) /
// 4 = 171.
double PhotoPicker::cellSize() const {
    return (Kiwabi::LogicalScreenWidth - 2 * MARGIN - (COLUMNS - 1) * GAP) / COLUMNS;
}

// For a cell of 171, density 1 gives 171 and a side of 128, while density 2 gives 342 and a side
// of 256.
int PhotoPicker::thumbnailSide() const {
    // One texture pixel per screen pixel or close to it, in a power of two (no copy on upload).
    return cellSize() * glim::GlimUtils::ScreenPixelDensity <= 180 ? 128 : 256;
}

int PhotoPicker::thumbnailsShown() const {
    int n = 0;
    for (auto& c : Cells) n += c.Thumbnail != nullptr;
    return n;
}

void DesktopCamera::launch() {
    if (auto open = Picker.lock(); open && open->isOpen()) return;
    auto picker = std::make_shared<PhotoPicker>();
    // The three forwarders look up this object's callbacks when the report comes, so those may be
    // set after launch, but this object must outlive the picker and its file read.
    picker->OnComplete = [this](platform::Bytes file) {
        if (OnComplete) OnComplete(std::move(file));
    };
    picker->OnCancel = [this] {
        if (OnCancel) OnCancel();
    };
    picker->OnError = [this](const std::string& error) {
        if (OnError) OnError(error);
    };
    Picker = picker;
    picker->launch();
}

void PhotoPicker::launch() {
    if (Open) return;
    Open = true;
    auto folder = platform::camera::PhotoFolder::folder();
    Photos = platform::camera::PhotoFolder::list(folder);
    if (Photos.size() > MAX_PHOTOS) Photos.resize(MAX_PHOTOS);
    zuvo::Console::info("Photo picker: " + std::to_string(Photos.size()) + " photos in " + folder.string());
    Thumbs = std::make_unique<platform::camera::Thumbnailer>(thumbnailSide());
    Thumbs->OnThumbnail = [this](int index, platform::Result<platform::Bitmap> t) {
        thumbnailArrived(index, std::move(t));
    };
    build();
    if (Kiwabi::GameStage) Kiwabi::GameStage->addChild(shared_from_this());

    PreviousBackHandler = Kiwabi::BackButtonHandler;
    // Held weakly, so the global back and drop handlers do not keep the picker alive and do
    // nothing once it is gone.
    std::weak_ptr<PhotoPicker> weak = self();
    Kiwabi::BackButtonHandler = [weak] {
        if (auto picker = weak.lock()) picker->cancel();
    };
    platform::camera::FileDrop::install();
    platform::camera::FileDrop::OnDrop = [weak](const std::string& path) {
        if (auto picker = weak.lock()) picker->pick(path);
    };
    zuvo::Time::frameListen(platform::fn(self(), &PhotoPicker::frameUpdate));
    // Asks for the first rows at once instead of waiting for the next frame.
    updateThumbnails();
}

void PhotoPicker::build() {
    const double W = Kiwabi::LogicalScreenWidth, H = Kiwabi::LogicalScreenHeight;
    // The screen-sized target goes in first, beneath the rest, and the backdrop is not
    // interactive, so touches beside the buttons land here and not on what lies behind the picker.
    auto blocker = std::make_shared<glim::GlimTapTarget>(W, H);
    blocker->ID = "PhotoPickerBlocker";
    addChild(blocker);

    Backdrop = swatch(BACKDROP_COLOUR);
    Tile = swatch(TILE_COLOUR);
    auto backdrop = std::make_shared<glim::GlimImage>(Backdrop, false);
    backdrop->ID = "PhotoPickerBackdrop";
    backdrop->interactive = false;
    backdrop->setScaleX(W / SWATCH);
    backdrop->setScaleY(H / SWATCH);
    addChild(backdrop);

    const double lineWidth = W - 2 * MARGIN;
    auto title = text(zuvo::L["PhotoPickerTitle"], 40, 0xFFFFFF, true, lineWidth);
    title->ID = "PhotoPickerTitle";
    title->Represents = "photo picker title";
    title->setX(MARGIN);
    title->setY(22);
    addChild(title);
    if (Photos.empty()) {
        // A message in the middle of the empty grid, each line fitted to the screen's width.
        auto name = platform::camera::PhotoFolder::folder().filename().string();
        // A path that ends in a separator has an empty filename; the whole path is shown then.
        if (name.empty()) name = platform::camera::PhotoFolder::folder().string();
        // The length is in bytes. Continuation bytes look like 10xxxxxx, so the cut steps back
        // from 38 to the first byte of a character: if bytes 37 to 39 form one character, the cut
        // becomes 37 and that character is left out whole.
        if (name.size() > 40) {
            // Cut between characters, never inside one's UTF-8 bytes.
            std::size_t cut = 38;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
            name = name.substr(0, cut) + "…";
        }
        const std::pair<std::string, double> lines[] = {
            {zuvo::L["PhotoPickerNoPhotos"] + " \u201C" + name + "\u201D", 32},
            {zuvo::L["PhotoPickerDrop"], 24},
            {zuvo::L["PhotoPickerFolder"], 24}};
        double y = H * 0.4;
        for (auto& [line, size] : lines) {
            auto t = text(line, size, 0xC9D3E3, size > 30, lineWidth);
            t->ID = "PhotoPickerEmpty";
            t->Represents = "photo picker empty folder";
            t->setX((W - t->width()) / 2);
            t->setY(y);
            // The next line starts 1.6 text sizes lower, which is 51.2 below the line of size 32.
            y += size * 1.6;
            addChild(t);
        }
    } else {
        auto hint = text(zuvo::L["PhotoPickerHint"], 22, 0xC9D3E3, false, lineWidth);
        hint->ID = "PhotoPickerHint";
        hint->Represents = "photo picker hint";
        hint->setX(MARGIN);
        hint->setY(76);
        addChild(hint);
    }

    const double cell = cellSize();
    const int viewH = int(H - GRID_TOP - BOTTOM_BAR);
    Grid = std::make_shared<glim::GlimTouchScroller>(int(W - 2 * MARGIN), viewH);
    Grid->ID = "PhotoPickerGrid";
    Grid->Represents = "photo picker grid";
    Grid->ScrollHorizontal = false;
    Grid->setX(MARGIN);
    Grid->setY(GRID_TOP);
    // Rounds up: 9 photos in 4 columns give (9 + 3) / 4 = 3 rows, and no photos give 0.
    const int rows = int((Photos.size() + COLUMNS - 1) / COLUMNS);
    Grid->ContentWidth = int(W - 2 * MARGIN);
    Grid->ContentHeight = int(std::ceil(rows * (cell + GAP)));
    addChild(Grid);

    Cells.clear();
    // Cells and Photos share their indices; thumbnail requests, their results and clicks all rely
    // on this.
    Cells.resize(Photos.size());
    for (std::size_t i = 0; i < Photos.size(); ++i) {
        auto button = std::make_shared<glim::GlimButton>(nullptr, Tile, nullptr, false);
        button->ID = "PhotoPickerThumbnail" + std::to_string(i + 1);
        button->Represents = "photo picker thumbnail " + std::to_string(i + 1);
        button->ButtonImage->setScaleX(cell / SWATCH);
        button->ButtonImage->setScaleY(cell / SWATCH);
        // Index 5 lands in column 1 of row 1, counted from 0.
        button->setX(double(i % COLUMNS) * (cell + GAP));
        button->setY(double(i / COLUMNS) * (cell + GAP));
        const int index = int(i);
        button->ClickHandler = [this, index](const std::optional<zuvo::Value>&) { cellClicked(index); };
        // Remembers where the content stood at the press, so cellClicked can tell a tap from a
        // scroll that ends on the same cell.
        button->addEventListener(glim::TouchEvent::DOWN, platform::Listener([this](platform::Event&) {
                                     PressContentY = Grid ? Grid->Content->y() : 0;
                                 }));
        Grid->Content->addChild(button);
        Cells[i].Button = button;
    }

    CancelButton = std::make_shared<glim::GlimButton>(nullptr, Images::CancelButton, nullptr, false);
    CancelButton->ID = "PhotoPickerCancel";
    CancelButton->Represents = "photo picker cancel";
    const double cw = CancelButton->ButtonImage->width();
    CancelButton->setX((W - cw) / 2);
    CancelButton->setY(H - BOTTOM_BAR + 22);
    CancelButton->ClickHandler = [this](const std::optional<zuvo::Value>&) { cancel(); };
    addChild(CancelButton);
}

void PhotoPicker::frameUpdate(zuvo::TimeEvent&) {
    updateThumbnails();
}

void PhotoPicker::updateThumbnails() {
    if (!Open || !Grid || !Thumbs) return;
    const double rowH = cellSize() + GAP;
    // The content moves up as the grid scrolls, so its negated y is the top of the view. With rows
    // of 183, a view of 800 and a top of 1000, rows 5 to 9 are in view, rows 1 to 14 are loaded
    // and rows -8 to 22 are kept.
    const double top = -Grid->Content->y(), view = Grid->ViewHeight;
    // Rounds down and not towards zero: a position of -100 must give row -1, where a plain cast
    // would give row 0.
    auto rowOf = [&](double y) { return int(std::floor(y / rowH)); };
    const int loadFirst = rowOf(top - LOAD_AHEAD * view), loadLast = rowOf(top + view + LOAD_AHEAD * view);
    // Keeping a wider range than is loaded stops small scrolls back and forth from dropping and
    // remaking the same thumbnails.
    const int keepFirst = rowOf(top - KEEP_AHEAD * view), keepLast = rowOf(top + view + KEEP_AHEAD * view);
    // The rows in view first, then those below, then those above.
    const int viewFirst = rowOf(top), viewLast = rowOf(top + view);
    auto want = [&](int row) {
        for (int c = 0; c < COLUMNS; ++c) {
            std::size_t i = std::size_t(row) * COLUMNS + std::size_t(c);
            // A negative row wraps to a huge index above, so it is turned away before a cell is
            // touched. The size test also ends a last row that is not full.
            if (row < 0 || i >= Cells.size()) return;
            auto& cell = Cells[i];
            if (cell.Requested || cell.Thumbnail || cell.Failed) continue;
            cell.Requested = true;
            Thumbs->request(int(i), Photos[i].Path);
        }
    };
    for (int r = viewFirst; r <= viewLast; ++r) want(r);
    for (int r = viewLast + 1; r <= loadLast; ++r) want(r);
    for (int r = viewFirst - 1; r >= loadFirst; --r) want(r);
    for (std::size_t i = 0; i < Cells.size(); ++i) {
        int row = int(i / COLUMNS);
        if (row >= keepFirst && row <= keepLast) continue;
        auto& cell = Cells[i];
        // Clearing Requested makes thumbnailArrived ignore a result that still comes in, and lets
        // the cell ask again when it nears the view. Failed is left set, so an unreadable file is
        // not tried again.
        if (cell.Requested) {
            Thumbs->cancel(int(i));
            cell.Requested = false;
        }
        if (cell.Thumbnail) {
            cell.Thumbnail->removeFromParent(); // an owning image lets its page go
            cell.Thumbnail.reset();
        }
    }
}

void PhotoPicker::thumbnailArrived(int index, platform::Result<platform::Bitmap> thumbnail) {
    if (!Open || index < 0 || std::size_t(index) >= Cells.size()) return;
    auto& cell = Cells[std::size_t(index)];
    if (!cell.Requested) return; // let go while it was made
    cell.Requested = false;
    if (!thumbnail) {
        cell.Failed = true;
        zuvo::Console::warning("No thumbnail for " + Photos[std::size_t(index)].Path.string() + ": " +
                               thumbnail.error());
        // The tinted tile stays in place of the picture, and the cell can still be tapped.
        cell.Button->ButtonImage->setTint(0x884444);
        return;
    }
    // The width stands for both sides, so the thumbnail has to be square. A side of 128 in a cell
    // of 171 is drawn at a scale of about 1.34.
    const int side = thumbnail->width();
    auto bitmap = std::make_shared<platform::Bitmap>(std::move(*thumbnail));
    auto page = glim::GlimTexturePage::create(glim::TextureSource(bitmap),
                                              glim::Rectangle{0, 0, double(side), double(side)}, false, 1);
    auto texture = page->add("thumbnail", 0, 0, unsigned(side), unsigned(side));
    auto image = std::make_shared<glim::GlimImage>(texture, true);
    // With the texture owned by the image, taking the image off its button is enough to free the
    // page; updateThumbnails and close count on this.
    image->TextureOwner = true;
    image->ID = "PhotoPickerPicture" + std::to_string(index + 1);
    image->Represents = "photo picker thumbnail " + std::to_string(index + 1) + " picture";
    image->interactive = false;
    const double scale = cellSize() / side;
    image->setScaleX(scale);
    image->setScaleY(scale);
    cell.Button->addChild(image);
    cell.Thumbnail = image;
}

void PhotoPicker::cellClicked(int index) {
    if (!Open || index < 0 || std::size_t(index) >= Photos.size()) return;
    // Content at -300 on the press and at -312 on the release has moved 12, more than the slop of
    // 8, so nothing is picked.
    if (Grid && std::abs(Grid->Content->y() - PressContentY) > TAP_SLOP) return;
    pick(Photos[std::size_t(index)].Path);
}

std::shared_ptr<PhotoPicker> PhotoPicker::self() {
    return std::static_pointer_cast<PhotoPicker>(shared_from_this());
}

// The path is taken by value because cellClicked passes an entry of Photos, which close clears
// before the path is used.
void PhotoPicker::pick(std::filesystem::path file) {
    if (!Open) return;
    auto keep = self(); // the stage held the last reference
    close();
    zuvo::Console::info("Photo picked: " + file.string());
    // The callbacks are copied into the lambda, since the picker may be destroyed before the read
    // ends.
    platform::camera::PhotoFolder::readAsync(
        std::move(file), [complete = OnComplete, error = OnError](platform::Result<platform::Bytes> bytes) {
            if (bytes) {
                if (complete) complete(std::move(*bytes));
            } else if (error) {
                error(bytes.error());
            }
        });
}

void PhotoPicker::cancel() {
    if (!Open) return;
    auto keep = self();
    // Closing first leaves Open false, so the receiver of OnCancel can launch the next picker at
    // once.
    close();
    if (OnCancel) OnCancel();
}

// The caller must hold a reference to the picker, because leaving the parent can drop the last
// other one. Open is cleared first, so a call that comes back in during the steps below returns
// early.
void PhotoPicker::close() {
    Open = false;
    if (zuvo::Time::Singleton) zuvo::Time::stopFrameListen(platform::fn(self(), &PhotoPicker::frameUpdate));
    platform::camera::FileDrop::OnDrop = nullptr;
    Kiwabi::BackButtonHandler = std::move(PreviousBackHandler);
    PreviousBackHandler = nullptr;
    Thumbs.reset(); // waits for the decodes under way; their results are dropped
    removeFromParent();
    removeChildren(); // owning thumbnails let their pages go as they leave the stage
    Cells.clear();
    Photos.clear();
    Grid.reset();
    CancelButton.reset();
    // The one-colour textures go last, after the backdrop and the buttons that draw with them have
    // been let go.
    release(Backdrop);
    release(Tile);
}

} // namespace kiwabi
