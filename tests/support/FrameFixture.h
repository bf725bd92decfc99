// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's screens without the app object: the stage fixture's 768 x 1024 stage on the
// main loop, in the shell's frame order (the stage's input, the clock, the drawing), with
// the shared clock, the strings, the built-in pictures and effects, a collection database in
// a temp folder whose items get real textures, and the two root layers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "AppSetUp.h"
#include "StageFixture.h"
#include "TempDir.h"
#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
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
#include "platform/Files.h"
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
    explicit StageMedia(glim::GlimStage& stage) : Stage(stage) {}

    Picture builtinPicture(const kiwabi::ItemPicture& p) override {
        using namespace platform::vector;
        auto path = (fs::path(KIWABI_SOURCE_DIR) / kiwabi::ItemPictureTable::relativePath(p)).string();
        auto picture = SvgPicture::load(path);
        auto box = kiwabi::ItemPictureTable::box(p);
        if (auto& doc = picture->document(); doc && doc->box().width > 0) {
            picture->setScaleX(box.Width / doc->box().width);
            picture->setScaleY(box.Height / doc->box().height);
        }
        picture->setX(box.X);
        picture->setY(box.Y);
        auto holder = Group::create(std::string(p.Name));
        holder->addChild(picture);
        return holder;
    }
    Texture makeTexture(const kiwabi::ItemImageSource& source, std::function<void(bool)> bound) override {
        auto* builtin = std::get_if<const kiwabi::ItemPicture*>(&source);
        if (!builtin || !*builtin) return nullptr;
        auto texture = glim::GlimTexture::fromAnything(glim::TextureSource(builtinPicture(**builtin)),
                                                       glim::Rectangle{0, 0, 512, 512}, true, 2);
        texture->Page->bind(Stage, std::move(bound));
        return texture;
    }
    void disposeTexture(const Texture& texture) override {
        if (texture && texture->Page) texture->Page->dispose();
    }

    glim::GlimStage& Stage;
};

class FrameFixture : public glimtest::StageFixture {
protected:
    FrameFixture() : StageFixture(platform::Loop::main()) {}

    void SetUp() override {
        makeStage(-1, 768, 1024);
        if (HasFatalFailure()) return;
        // As the shell runs it: frames recorded and presented only when they change.
        stage->setErrorChecking(false);
        zuvo::ZuvoUtil::seedRandom(7);
        appsupport::openAssets();
        appsupport::openCollectionsAndLayers(stage, storage, std::make_shared<StageMedia>(*stage));
        zuvo::Time::shared().unpause();
        kiwabi::MainMenu::install();
    }

    void TearDown() override {
        appsupport::close();
        zuvo::Time::shared().unpause();
        StageFixture::TearDown();
    }

    void frames(int n = 1) { frame(n); }
    void seconds(double s) { frames(int(s * 60 + 0.5)); }
    void tap(double x, double y) {
        press(x, y);
        frames(1);
        release(x, y);
        frames(1);
    }
    // The centre of a node's bounds on the stage.
    static std::pair<double, double> centre(const std::shared_ptr<glim::GlimObject>& o) {
        auto b = o->getBounds(o->stage());
        return {b->x + b->width / 2, b->y + b->height / 2};
    }
    // Pages on the stage that a screen made for itself: the app's art pages come and go as
    // screens show them (ReleaseWhenUnused) and are not counted.
    std::size_t screenPages() const {
        std::size_t n = 0;
        for (auto& [page, weak] : stage->AllTextures)
            if (auto p = weak.lock()) n += !p->ReleaseWhenUnused;
        return n;
    }
    // What the next frame shows; written where KIWABI_SHOTS points, to look at by eye.
    platform::Bitmap shot(const std::string& name) {
        auto bitmap = capture();
        keepShot(bitmap, name);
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
        for (int i = 0; i < 600 && !done; ++i) frames(1);
        ASSERT_TRUE(done);
    }
    static std::shared_ptr<kiwabi::MainMenu> menu() {
        return std::dynamic_pointer_cast<kiwabi::MainMenu>(kiwabi::Kiwabi::MainMenuContainer);
    }

    testsupport::TempDir storageFolder{"kiwabi-frame"};
    const fs::path storage = storageFolder.path;
};

} // namespace kiwabitest
