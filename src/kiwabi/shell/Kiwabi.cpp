// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/shell/Kiwabi.h"

#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/PreferencesEditor.h"
#include "kiwabi/editors/CollectionSharing.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/tutorial/Tutorial.h"
#include "kiwabi/ui/RatePrompt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <charconv>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "platform/Files.h"
#include "platform/KeyboardEvent.h"
#include "platform/PointerEvent.h"
#include "platform/Loop.h"
#include "platform/Memory.h"
#include "platform/Window.h"
#include "platform/gpu/Context.h"
#include "platform/vector/Group.h"
#include "platform/vector/Overlay.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgPicture.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/ext/Harbix.h"
#include "zuvo/ext/Vorbis.h"
#include "zuvo/sound/SoundManager.h"
#include "zuvo/strings/Localize.h"
#include "zuvo/graphic/GraphicUtil.h"

namespace kiwabi {

namespace {
// Numbers in log lines read as the platform writes them: the shortest text that reads back
// as the same number ("132", "0.5818181818181818").
std::string num(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
// The app's overlay (the debug console and other vector pictures) drawn over everything
// the stage draws, as the stage's last object: so it is in every frame and every shot.
class OverlayLayer : public glim::GlimObject {
public:
    void render(const glim::Matrix3D&, double) override {
        auto* s = stage();
        if (!s || !s->Context || s->Context->disposed()) return;
        auto& overlay = platform::vector::Overlay::main();
        if (!overlay.hasVisibleChildren()) return;
        overlay.drawOnGpu(*s->Context);
        s->Context->setCulling(platform::gpu::Face::Back); // the stage's own setting
    }
};
} // namespace

double Kiwabi::reportedDPI(double platformDPI, int windowWidth) {
    if (platformDPI != 72) return platformDPI;
    // 72 is what a platform says when it does not know: the known devices' widths tell.
    switch (windowWidth) {
    case 1536: return 264;
    case 768: return 132;
    case 640: return 326;
    case 320: return 163;
    default: return 72;
    }
}

double Kiwabi::debugScaleFrom(const zuvo::Dict& args) {
    zuvo::Value v = args.get("scale");
    if (!v.isText()) return 1;
    const std::string& text = v.asText();
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(d)) return 1;
    return d;
}

Kiwabi::Kiwabi(std::shared_ptr<platform::Window> window) : AppBase(std::move(window)) {
    Singleton = this;
    Notices = this;
    if (!RefreshSettings) RefreshSettings = [] { Settings::refreshSettings(); };
}

Kiwabi::~Kiwabi() {
    auto& loop = platform::Loop::main();
    loop.removeEventListener(platform::KeyboardEvent::KEY_DOWN, platform::fn(this, &Kiwabi::onKey));
    loop.removeEventListener(platform::Loop::ACTIVATE, platform::fn(this, &Kiwabi::onActivate));
    loop.removeEventListener(platform::Loop::DEACTIVATE, platform::fn(this, &Kiwabi::onDeactivate));
    ChildLock::releaseScreens();
    // The parents' screens go while the clock their scrollers listen to is still there.
    if (auto editor = CollectionEditor::Singleton) editor->close();
    PreferencesEditor::Singleton.reset();
    SettingsEditor::Singleton.reset();
    MainMenuContainer.reset();
    CurrentGame.reset();
    CenterStage.reset();
    Background.reset();
    GameStage.reset();
    if (Singleton == this) Singleton = nullptr;
    if (Notices == this) Notices = nullptr;
}

void Kiwabi::reset() {
    App::reset();
    Notices = Singleton;
}

void Kiwabi::setAmbientAudio() {
    zuvo::SoundManager::setAmbientMode();
    zuvo::SoundManager::init();
}

void Kiwabi::appInitialized(const std::vector<std::string>& args) {
    auto options = parseArgs(args);
    DebugScale = debugScaleFrom(*options);
    Version = AppVersion;
    // No viewport: the stage takes the window's pixel size as it is now. The context may
    // already exist while the stage is being made: then the ready step waits until the stage
    // is stored.
    CreatingStage = true;
    GameStage = glim::GlimStage::create(getStage(), [this](auto context) {
        if (!context) {
            zuvo::Console::error("The GPU context could not be created; nothing can be drawn.");
            return;
        }
        if (CreatingStage)
            ReadyWhileCreating = true;
        else
            onStageReady();
    });
    CreatingStage = false;
    // "--always-draw": every frame drawn and presented, changed or not (for comparisons).
    GameStage->AlwaysDraw = std::find(args.begin(), args.end(), "--always-draw") != args.end();
    if (ReadyWhileCreating) onStageReady();
}

void Kiwabi::onStageReady() {
    if (StageReady) return; // a context made anew after a loss rebuilds inside the engine
    StageReady = true;
    showLoadingPicture();
    finishInit();
    if (LoadingPicture) GameStage->removeChild(LoadingPicture);
    LoadingPicture.reset();
}

// The loading picture stays on the window while the subsystems start: it is drawn once,
// scaled to fit whole and aligned left, before the long start-up work.
void Kiwabi::showLoadingPicture() {
    if (LoadingPicture) return;
    auto& window = getStage();
    double fit = std::min(window.width() / 768.0, window.height() / 1024.0);
    int w = int(std::ceil(768 * fit)), h = int(std::ceil(1024 * fit));
    if (fit <= 0 || !platform::Bitmap::sizeAllowed(w, h)) return;
    auto picture = platform::vector::SvgPicture::load(
        (platform::Files::appFolder() / "assets" / "art" / "waiting.svg").string());
    picture->setScale(fit);
    auto scaled = platform::vector::Group::create();
    scaled->addChild(picture);
    auto image = glim::GlimImage::fromDisplayObject(scaled, true, glim::Rectangle{0, 0, double(w), double(h)});
    image->ID = "LoadingPicture";
    image->setY((window.height() - h) / 2.0);
    LoadingPicture = image;
    GameStage->addChild(LoadingPicture);
    GameStage->draw();
}

void Kiwabi::computeLogicalScreen() {
    auto& window = getStage();
    auto s = LogicalScreen::of(window.width(), window.height());
    AspectRatio = s.AspectRatio;
    LogicalScreenWidth = s.Width;
    LogicalScreenHeight = s.Height;
    LogicalScreenScale = s.Scale;
    CenterScreenOffset = s.CenterOffset;
    zuvo::Console::info("Stage: " + std::to_string(window.width()) + "x" + std::to_string(window.height()));

    glim::GlimUtils::ScreenPixelDensity = s.PixelDensity;
    glim::GlimUtils::DefaultRenderQuality = "high";
    GameStage->setScaleX(s.PixelDensity * DebugScale);
    GameStage->setScaleY(s.PixelDensity * DebugScale);
    BackgroundDensityAdjust = s.BackgroundDensityAdjust;
}

void Kiwabi::finishInit() {
    zuvo::Harbix::Console = &zuvo::Console::info;
    zuvo::Harbix::init();
    zuvo::Harbix::setAudioCategory(zuvo::Harbix::AmbientSound);
    OS = zuvo::Harbix::getOS();
    zuvo::Console::info("Running on " + OS);

    computeLogicalScreen();

    auto& window = getStage();
    double dpi = reportedDPI(window.dpi(), window.width());

    // The parents' language, when they chose one, ahead of the desktop's.
    Settings::loadPreferences();
    zuvo::Localize::init(Settings::Prefs.Language);
    zuvo::Localize::addStringsFile((platform::Files::appFolder() / "assets" / "strings.json").string());
    zuvo::Console::info("Locale: " + zuvo::Localize::ChosenLocale);

    ScreenDPI = 768 / (window.width() / dpi);
    ScreenSizeFactor = ScreenDPI / 132;
    zuvo::Console::HotCornerSize = dpi / 2;
    zuvo::Console::info("ReportedDPI: " + num(dpi) + " EffectiveDPI: " + num(ScreenDPI) +
                        " ScreenSizeFactor: " + num(ScreenSizeFactor));

    // The order is binding: the pictures need the strings and the background density; the
    // particle effects need the pictures; the collections need the settings, the pictures and OS.
    zuvo::Vorbis::init();
    Settings::init(Version);
    Images::init(BackgroundDensityAdjust);
    Sounds::init();
    Sounds::setVolumes(Settings::Prefs.EffectsVolume, Settings::Prefs.NamesVolume, Settings::Prefs.Muted);
    Particles::init();
    RatePrompt::init();
    CollectionDB::Setup setup;
    setup.OS = OS;
    setup.IsSwitchedOff = [](const std::string& id) { return Settings::isCollectionDisabled(id); };
    setup.ForgetSwitchedOff = [](const std::string& id) { Settings::setCollectionEnabled(id); };
    CollectionDB::init(setup);

    buildRootLayers();
    // The menu (its buttons start the games of the games table) and the screens it opens.
    if (!MainMenuFactory) MainMenu::install();
    SettingsEditor::install();
    CollectionEditor::install();
    Tutorial::install();
    showMainMenu();
    CollectionSharing::install();
    installListeners();
    if (DeveloperConsole) {
        zuvo::Console::init();
        zuvo::Console::setTildeTrigger();
        zuvo::Console::setHotCornerTrigger();
    }
}

namespace {
// The preferences change the language through the app's hook, which is this function from the
// start of the program on.
const bool languageHookInstalled = (App::UseLanguage = &Kiwabi::useLanguage, true);
} // namespace

void Kiwabi::useLanguage(const std::string& language) {
    zuvo::Localize::reset();
    zuvo::Localize::init(language);
    zuvo::Localize::addStringsFile((platform::Files::appFolder() / "assets" / "strings.json").string());
    zuvo::Console::info("Locale: " + zuvo::Localize::ChosenLocale);
    // The built-in pictures with words on them are drawn again from their sheets.
    for (auto& page : Images::Pages)
        if (page) page->updateContents();
    MainMenu::CollectionsUpdated = true;
}

void Kiwabi::buildRootLayers() {
    Background = std::make_shared<glim::GlimObjectContainer>();
    Background->ID = "Background";
    Background->interactive = false;
    GameStage->addChild(Background);
    if (Images::Background) {
        // The picture is exactly as tall as the logical screen: centred, its sides cut equally.
        auto picture = std::make_shared<glim::GlimImage>(Images::Background);
        picture->ID = "BackgroundPicture";
        picture->setX(-(picture->width() - 768) / 2);
        picture->setY(-(picture->height() - LogicalScreenHeight) / 2);
        Background->addChild(picture);
    }

    CenterStage = std::make_shared<glim::GlimObjectContainer>();
    CenterStage->ID = "CenterStage";
    CenterStage->setX(0);
    CenterStage->setY(CenterScreenOffset);
    GameStage->addChild(CenterStage);
}

void Kiwabi::installListeners() {
    if (ListenersInstalled) return;
    ListenersInstalled = true;
    auto& loop = platform::Loop::main();
    loop.addEventListener(platform::Loop::ACTIVATE, platform::fn(this, &Kiwabi::onActivate));
    loop.addEventListener(platform::Loop::DEACTIVATE, platform::fn(this, &Kiwabi::onDeactivate));
    loop.addEventListener(platform::KeyboardEvent::KEY_DOWN, platform::fn(this, &Kiwabi::onKey));
}

void Kiwabi::onKey(platform::Event& ev) {
    if (auto* k = dynamic_cast<platform::KeyboardEvent*>(&ev)) onKeyDown(*k);
}

void Kiwabi::onKeyDown(platform::KeyboardEvent& e) {
    if (TutorialActive && TutorialActive()) {
        e.preventDefault();
        e.stopImmediatePropagation();
        return;
    }
    if (e.keyCode != platform::KeyboardEvent::MENU && e.keyCode != platform::KeyboardEvent::BACK) return;
    if (!routeBackKey()) return; // the platform's own action (closing the app) takes place
    e.preventDefault();
    e.stopImmediatePropagation();
}

void Kiwabi::onDeactivate(platform::Event&) { Active = false; }

void Kiwabi::onActivate(platform::Event&) {
    if (Active) return;
    Active = true;
    if (RefreshSettings) RefreshSettings();
}

namespace {
constexpr int RELEASE_EVERY_FRAMES = 180;
}

void Kiwabi::frameLoop() {
    if (!StageReady || !GameStage) return;
    keepFPSBoxOnTop();
    const auto presented = GameStage->FramesPresented;
    GameStage->draw();
    // The first frame with nothing to draw: the screen has come to rest and what it
    // allocated on the way (pictures, sounds, the shader compiler's work) is loaded or
    // freed; the heap gives its free pages back in a frame that costs nothing else.
    static bool drewLastFrame = false;
    const bool drew = GameStage->FramesPresented != presented;
    // A screen that draws every frame frees and allocates the rasteriser's per-frame memory
    // as it goes: its free pages go back every few seconds.
    static int drawnSinceRelease = 0;
    if ((drewLastFrame && !drew) || (drew && ++drawnSinceRelease >= RELEASE_EVERY_FRAMES)) {
        platform::Memory::releaseFreePages();
        drawnSinceRelease = 0;
    }
    drewLastFrame = drew;
}

// The frame-rate box sits in window pixels at the bottom-left corner, over everything.
void Kiwabi::fpsOverlayShown(bool shown) {
    if (!GameStage) return;
    if (!shown) {
        if (FPSBox) GameStage->removeChild(FPSBox);
        FPSBox.reset();
        return;
    }
    if (!FPSBox) {
        FPSBox = std::make_shared<glim::GlimObjectContainer>();
        FPSBox->ID = "FPSBox";
        FPSBox->interactive = false;
        GameStage->addChild(FPSBox);
    }
    double toUnits = GameStage->scaleX() > 0 ? 1 / GameStage->scaleX() : 1;
    FPSBox->setScaleX(toUnits);
    FPSBox->setScaleY(toUnits);
    FPSBox->setY((ScreenHeight - 16) * toUnits);
}

void Kiwabi::fpsTextChanged(const std::string& text) {
    if (!FPSBox) return;
    namespace vec = platform::vector;
    auto group = vec::Group::create();
    auto box = vec::Shape::create();
    box->graphics().beginFill(0x000000, 0.8);
    box->graphics().drawRect(0, 0, 30, 16);
    box->graphics().endFill();
    group->addChild(box);
    auto label = vec::TextField::create();
    label->setDefaultTextFormat(vec::TextFormat("Arial", 10, 0xFFFFFF, false, false, vec::TextAlign::Right));
    label->setWidth(26);
    label->setHeight(14);
    label->setX(2);
    label->setY(2);
    label->setAlpha(0.8);
    label->setText(text);
    group->addChild(label);
    auto image = glim::GlimImage::fromDisplayObject(group, true, glim::Rectangle{0, 0, 30, 16});
    image->interactive = false;
    FPSBox->removeChildren();
    FPSBox->addChild(image);
}

void Kiwabi::keepFPSBoxOnTop() {
    if (FPSBox && GameStage->numChildren() > 0 && GameStage->getChildAt(GameStage->numChildren() - 1) != FPSBox)
        GameStage->setChildIndex(FPSBox, GameStage->numChildren() - 1);
    // The overlay lies over everything, the frame-rate box included; it is added only once
    // the overlay has something to show.
    if (!OverlayObject && platform::vector::Overlay::main().hasVisibleChildren()) {
        OverlayObject = std::make_shared<OverlayLayer>();
        OverlayObject->ID = "Overlay";
        OverlayObject->interactive = false;
        GameStage->addChild(OverlayObject);
    }
    if (OverlayObject && GameStage->getChildAt(GameStage->numChildren() - 1) != OverlayObject)
        GameStage->setChildIndex(OverlayObject, GameStage->numChildren() - 1);
}

std::string Kiwabi::describeGraphics() {
    return GameStage && GameStage->Context ? GameStage->Context->driverInfo() : std::string();
}

std::string Kiwabi::describeDisplay() { return GameStage ? GameStage->describeTree() : std::string(); }

// The next press anywhere, caught ahead of everything else, logs the path from the object
// under the pointer (the topmost visible one whose bounds hold the point) up to the window.
void Kiwabi::probeNextPress() {
    auto& loop = platform::Loop::main();
    // Removed by its key: a listener holding a copy of itself would never be freed.
    const platform::FnKey key = platform::uniqueFnKey();
    platform::Listener probe(key, [this, key](platform::Event& e) {
        platform::Loop::main().removeEventListener(platform::PointerEvent::POINTER_DOWN,
                                                   platform::Listener(key, [](platform::Event&) {}));
        auto* p = dynamic_cast<platform::PointerEvent*>(&e);
        if (!p || !GameStage) return;
        double scale = GameStage->scaleX() > 0 ? GameStage->scaleX() : 1;
        double x = p->x / scale, y = p->y / scale;
        // Drawing order: the last hit is on top. `ids` runs from the stage down to the object.
        std::vector<std::string> ids, hit;
        using Description = glim::GlimObject::Description;
        std::function<void(const Description&)> find = [&](const Description& d) {
            if (!d.Visible) return;
            ids.push_back(d.ID.empty() ? std::string("(unnamed)") : d.ID);
            auto& b = d.Bounds;
            if (b && x >= b->x && y >= b->y && x < b->x + b->width && y < b->y + b->height) hit = ids;
            for (auto& c : d.Children) find(c);
            ids.pop_back();
        };
        find(GameStage->describe());
        std::string path;
        for (auto id = hit.rbegin(); id != hit.rend(); ++id) path += (path.empty() ? "" : " < ") + *id;
        zuvo::Console::info("Probe at " + num(x) + ", " + num(y) + ": " + (path.empty() ? "nothing" : path) +
                            " < window");
        // What the overlay (the console and other vector pictures) has under the press.
        std::string overlay =
            zuvo::GraphicUtil::probeDisplayList(*platform::vector::Overlay::main().container(), p->x, p->y);
        if (!overlay.empty()) zuvo::Console::info(overlay);
    });
    loop.addEventListener(platform::PointerEvent::POINTER_DOWN, probe, false, INT_MAX);
}

} // namespace kiwabi
