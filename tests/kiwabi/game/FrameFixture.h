/*
 * Builds a complete running scene for a test and takes it down again. Time moves only when a test
 * steps the loop: each step raises ENTER_FRAME, and the listener then updates the clock and draws.
 * Touches are put straight into the stage's input, and tap() steps frames so that the scene can
 * respond. Much of the state is static and shared by the whole process, so teardown has to put it
 * back or the next test would inherit it. The media object turns collection pictures into textures
 * on the fixture's stage and must not be used once that stage is gone.
 */
#pragma once
// The app's screens without the app object: a headless 768 x 1024 window and GPU stage on
// the main loop, the shared clock, the strings, the built-in pictures and effects, a
// collection database in a temp folder whose items get real textures, and the two root
// layers. Each frame runs the stage's input, the clock and the drawing, as the shell does.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/ItemPictureTable.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgPicture.h"
#include "zuvo/Time.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace kiwabitest {

namespace fs = std::filesystem;

// Built-in drawings in their 512 box and textures bound on the stage, as the app's items have.
class StageMedia : public kiwabi::CollectionMedia {
public:
    // Keeps a plain reference, so the stage has to outlive every use of this object.
    explicit StageMedia(glim::GlimStage& stage) : Stage(stage) {}

    // Scales the drawing from its document size to the table's box and moves it to the box's
    // corner. A document 256 wide with a box 384 wide, for example, is scaled by 1.5.
    Picture builtinPicture(const kiwabi::ItemPicture& p) override {
        using namespace platform::vector;
        auto path = (fs::path(KIWABI_SOURCE_DIR) / kiwabi::ItemPictureTable::relativePath(p)).string();
        auto picture = SvgPicture::load(path);
        auto box = kiwabi::ItemPictureTable::box(p);
        // Without a document, or with one of zero width, the drawing keeps its own scale; this
        // also avoids dividing by a zero width.
        if (auto& doc = picture->document(); doc && doc->box().width > 0) {
            picture->setScaleX(box.Width / doc->box().width);
            picture->setScaleY(box.Height / doc->box().height);
        }
        picture->setX(box.X);
        picture->setY(box.Y);
        // The group keeps the drawing's offset and scale inside it, so whoever uses the result can
        // measure from the corner of the 512 box.
        auto holder = Group::create(std::string(p.Name));
        holder->addChild(picture);
        return holder;
    }
    // Makes textures for built-in pictures alone. For any other source it returns null and does
    // not call bound, so a caller must not wait for the callback then.
    Texture makeTexture(const kiwabi::ItemImageSource& source, std::function<void(bool)> bound) override {
        // get_if gives a pointer to the stored pointer, so both levels have to be checked for
        // null.
        auto* builtin = std::get_if<const kiwabi::ItemPicture*>(&source);
        if (!builtin || !*builtin) return nullptr;
        auto texture = glim::GlimTexture::fromAnything(glim::TextureSource(builtinPicture(**builtin)),
                                                       glim::Rectangle{0, 0, 512, 512}, true, 2);
        texture->Page->bind(Stage, std::move(bound));
        return texture;
    }
    // Accepts null, which makeTexture may have returned.
    void disposeTexture(const Texture& texture) override {
        if (texture && texture->Page) texture->Page->dispose();
    }

    glim::GlimStage& Stage;
};

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Manual mode comes first, so that what is set up below already reads the controlled
        // clock.
        platform::Clock::setManual(true);
        platform::Clock::advance(1000);
        loop().setHeadless(true);
        platform::WindowOptions o;
        o.width = 768;
        o.height = 1024;
        o.headless = true;
        o.loop = &loop();
        auto r = platform::Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
        // The callback writes to this local by reference. It is run by runPending() below, while
        // the local still exists; without that call ready would still be false at the assertion.
        bool ready = false;
        stage = glim::GlimStage::create(*window, [&ready](auto ctx) { ready = ctx != nullptr; });
        loop().runPending();
        ASSERT_TRUE(ready);

        zuvo::Time::init();
        zuvo::Time::shared().unpause();
        // A fixed seed makes random choices the same on every run.
        zuvo::ZuvoUtil::seedRandom(7);
        platform::Files::setAppFolder(KIWABI_SOURCE_DIR);
        zuvo::Localize::init();
        zuvo::Localize::addStringsFile(std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json");
        kiwabi::Images::init(1);
        kiwabi::Particles::init();

        // The process id and the test name keep tests that run side by side out of each other's
        // folders.
        storage = fs::temp_directory_path() / ("kiwabi-frame-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same id and test may have left, so the database
        // starts empty.
        fs::remove_all(storage);
        fs::create_directories(storage);
        kiwabi::CollectionDB::Setup setup;
        setup.OS = "Linux";
        setup.AppFolder = KIWABI_SOURCE_DIR;
        setup.StorageFolder = storage;
        setup.DocumentsFolder = storage / "documents";
        setup.Media = std::make_shared<StageMedia>(*stage);
        kiwabi::CollectionDB::init(setup);

        using kiwabi::Kiwabi;
        Kiwabi::GameStage = stage;
        Kiwabi::Background = std::make_shared<glim::GlimObjectContainer>();
        Kiwabi::Background->ID = "Background";
        Kiwabi::Background->interactive = false;
        Kiwabi::Background->addChild(std::make_shared<glim::GlimImage>(kiwabi::Images::Background));
        // Added before CenterStage, so the screens are drawn over it.
        stage->addChild(Kiwabi::Background);
        Kiwabi::CenterStage = std::make_shared<glim::GlimObjectContainer>();
        Kiwabi::CenterStage->ID = "CenterStage";
        stage->addChild(Kiwabi::CenterStage);
        Kiwabi::CollectionIndex = 0;
        kiwabi::MainMenu::install();
        // Hooked up last, so no frame runs on a half-built scene.
        loop().addEventListener(platform::Loop::ENTER_FRAME, frameFn);
    }

    void TearDown() override {
        using kiwabi::Kiwabi;
        // Unhooked first, so no frame can run while the scene is taken apart.
        loop().removeEventListener(platform::Loop::ENTER_FRAME, frameFn);
        Kiwabi::BackButtonHandler = nullptr;
        Kiwabi::CurrentGame.reset();
        Kiwabi::CurrentGameName.clear();
        Kiwabi::MainMenuContainer.reset();
        Kiwabi::MainMenuFactory = nullptr;
        Kiwabi::CenterStage.reset();
        Kiwabi::Background.reset();
        Kiwabi::GameStage.reset();
        Kiwabi::CollectionIndex = 0;
        kiwabi::Collection::unloadCurrent();
        kiwabi::MainMenu::HasMicrophone = nullptr;
        kiwabi::Settings::ShowedTutorial = false;
        kiwabi::MainMenu::StartTutorial = nullptr;
        kiwabi::MainMenu::OpenSettings = nullptr;
        kiwabi::MainMenu::CollectionsUpdated = false;
        // Starts the database again without media while the stage still exists, because the media
        // used so far refers to that stage.
        kiwabi::CollectionDB::init({.AppFolder = KIWABI_SOURCE_DIR, .StorageFolder = storage});
        zuvo::Time::shared().unpause();
        // The stage is null when SetUp stopped early.
        if (stage) stage->removeChildren();
        stage.reset();
        platform::gpu::Surface::get(0).reset();
        window.reset();
        std::error_code ec;
        // The error_code form does not throw, so a folder that cannot be removed does not fail the
        // test.
        fs::remove_all(storage, ec);
    }

    static platform::Loop& loop() { return platform::Loop::main(); }
    void frames(int n = 1) { loop().stepFrames(n); }
    // Counts 60 frames to a second and rounds to the nearest: 0.51 s is 30.6 frames, so 31 are
    // run.
    void seconds(double s) { frames(int(s * 60 + 0.5)); }
    void press(double x, double y) { glim::GlimTouchInput::press(*stage, x, y); }
    void release(double x, double y) { glim::GlimTouchInput::release(*stage, x, y); }
    // The frame between press and release lets the scene see the finger down before it lifts.
    void tap(double x, double y) {
        press(x, y);
        frames(1);
        release(x, y);
        frames(1);
    }
    // The centre of a node's bounds on the stage.
    static std::pair<double, double> centre(const std::shared_ptr<glim::GlimObject>& o) {
        // The node must be on a stage, since its bounds are taken in the stage's coordinates, the
        // same ones press() expects.
        auto b = o->getBounds(o->stage());
        return {b->x + b->width / 2, b->y + b->height / 2};
    }
    // What the next frame shows; written where KIWABI_SHOTS points, to look at by eye.
    platform::Bitmap shot(const std::string& name) {
        auto bitmap = stage->screenCapture();
        // With the variable unset nothing is written, and the bitmap is returned all the same.
        if (const char* dir = std::getenv("KIWABI_SHOTS"))
            cairo_surface_write_to_png(bitmap.cairoSurface(), (std::string(dir) + "/" + name + ".png").c_str());
        return bitmap;
    }
    // A built-in collection by its ID.
    static std::shared_ptr<kiwabi::Collection> builtin(const std::string& id) {
        for (auto& c : kiwabi::CollectionDB::SystemCollections)
            if (c->ID == id) return c;
        return nullptr;
    }
    // A collection of the first n items of a built-in one.
    static std::shared_ptr<kiwabi::Collection> firstItems(const std::string& id, std::size_t n) {
        // The ID must be a built-in one and n no larger than its item count, as neither is
        // checked. The new collection shares the item objects with its source; three items of
        // fruit get the ID "fruit-3".
        auto source = builtin(id);
        auto c = std::make_shared<kiwabi::Collection>();
        c->ID = id + "-" + std::to_string(n);
        c->Items.assign(source->Items.begin(), source->Items.begin() + long(n));
        return c;
    }
    // Loads the collection's pictures and names, running frames until they are in.
    void load(const std::shared_ptr<kiwabi::Collection>& c) {
        bool done = false;
        c->load([&](const auto&, bool) { done = true; });
        // Gives up after 600 frames, ten seconds of scene time, so a load that never answers fails
        // the test instead of hanging it. The callback's bool is ignored, so done means answered,
        // not necessarily succeeded.
        for (int i = 0; i < 600 && !done; ++i) frames(1);
        ASSERT_TRUE(done);
    }
    static std::shared_ptr<kiwabi::MainMenu> menu() {
        // Null when there is no menu or the container holds something else.
        return std::dynamic_pointer_cast<kiwabi::MainMenu>(kiwabi::Kiwabi::MainMenuContainer);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<glim::GlimStage> stage;
    fs::path storage;
    // Time is updated before drawing, so the picture shows the state of the current frame.
    platform::Listener frameFn{[this](platform::Event&) {
        zuvo::Time::shared().frameUpdate();
        if (stage) stage->draw();
    }};
};

} // namespace kiwabitest
