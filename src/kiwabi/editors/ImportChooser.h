// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings screen's "Add from a file": a panel over the screen listing the collection
// files (.kiwabi) of the export folder, newest first; tapping one adds it (CollectionSharing),
// cancel or the back key closes the panel. With no file there, a message says where to put
// one instead.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimTexture;
}

namespace kiwabi {

class ImportChooser : public glim::GlimObjectContainer {
public:
    static constexpr std::size_t MAX_FILES = 8;

    // Opens the panel on the game stage (or the message when there is no file); picked runs
    // with the file tapped, after the panel has gone.
    static std::shared_ptr<ImportChooser> open(std::function<void(const std::filesystem::path&)> picked);

    ImportChooser();
    ~ImportChooser() override;
    void close();

private:
    void build(const std::vector<std::filesystem::path>& files);
    std::function<void(const std::filesystem::path&)> Picked;
    std::function<void()> PreviousBackHandler;
    std::vector<std::shared_ptr<glim::GlimTexture>> Textures;
    bool Closed = false;
};

} // namespace kiwabi
