// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app as far as its screens need it, without the app object, for tests and benchmarks
// alike: the shared clock, the strings, the built-in pictures and effects, then the
// collection database with its storage in a given folder and the two root layers on the
// stage; and taking all of it down again.
#include <filesystem>
#include <memory>
#include <string>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/Particles.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/menu/MainMenu.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Files.h"
#include "zuvo/Time.h"
#include "zuvo/strings/Localize.h"

namespace appsupport {

inline void openAssets() {
    zuvo::Time::init();
    platform::Files::setAppFolder(KIWABI_SOURCE_DIR);
    zuvo::Localize::init();
    zuvo::Localize::addStringsFile(std::string(KIWABI_SOURCE_DIR) + "/assets/strings.json");
    kiwabi::Images::init(1);
    kiwabi::Particles::init();
}

// The collection database over the built-in content and storage; without media the
// collections bind their textures on the stage, as the app's do.
inline void openCollections(const std::filesystem::path& storage, std::shared_ptr<kiwabi::CollectionMedia> media) {
    kiwabi::CollectionDB::Setup setup;
    setup.OS = "Linux";
    setup.AppFolder = KIWABI_SOURCE_DIR;
    setup.StorageFolder = storage;
    setup.DocumentsFolder = storage / "documents";
    setup.Media = std::move(media);
    kiwabi::CollectionDB::init(setup);
}

inline void openCollectionsAndLayers(const std::shared_ptr<glim::GlimStage>& stage, const std::filesystem::path& storage,
                                     std::shared_ptr<kiwabi::CollectionMedia> media = nullptr) {
    using kiwabi::Kiwabi;
    Kiwabi::GameStage = stage;
    openCollections(storage, std::move(media));

    Kiwabi::Background = std::make_shared<glim::GlimObjectContainer>();
    Kiwabi::Background->ID = "Background";
    Kiwabi::Background->interactive = false;
    Kiwabi::Background->addChild(std::make_shared<glim::GlimImage>(kiwabi::Images::Background));
    stage->addChild(Kiwabi::Background);
    Kiwabi::CenterStage = std::make_shared<glim::GlimObjectContainer>();
    Kiwabi::CenterStage->ID = "CenterStage";
    stage->addChild(Kiwabi::CenterStage);
    Kiwabi::CollectionIndex = 0;
}

// The game, the menu, the layers and the loaded collection go; the database forgets its
// media (and with it the stage). What else a test changed goes after it (Resets.h).
inline void close() {
    kiwabi::Kiwabi::reset();
    kiwabi::MainMenu::reset();
    kiwabi::Settings::ShowedTutorial = false;
    kiwabi::CollectionDB::reset();
}

} // namespace appsupport
