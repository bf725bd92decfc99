// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The media of the running app: spoken names as dynamic sounds, pictures as texture pages
// uploaded to the game stage, built-in drawings from their SVG files and parents' photos
// decoded from their files.
#include <map>
#include <memory>
#include <string>

#include "kiwabi/collections/CollectionMedia.h"

namespace glim {
class GlimStage;
}
namespace platform::vector {
class SvgDocument;
}

namespace kiwabi {

class StageCollectionMedia : public CollectionMedia {
public:
    explicit StageCollectionMedia(std::weak_ptr<glim::GlimStage> stage) : Stage(std::move(stage)) {}

    std::shared_ptr<platform::audio::Sound> makeSound(std::shared_ptr<zuvo::ByteArray> pcm,
                                                      const std::string& label) override;
    std::shared_ptr<zuvo::ByteArray> soundData(const platform::audio::Sound& sound) override;
    // A page is released before its upload reports when its collection is unloaded early:
    // the item still hears of it (as a failure) exactly once.
    Texture makeTexture(const ItemImageSource& source, std::function<void(bool)> bound) override;
    void disposeTexture(const Texture& texture) override;
    Picture builtinPicture(const ItemPicture& picture) override;
    void decodePicture(const std::filesystem::path& file, std::function<void(Picture)> done) override;

private:
    std::weak_ptr<glim::GlimStage> Stage;
    using Pending = std::map<const glim::GlimTexture*, std::function<void(bool)>>;
    // Shared with the upload callbacks, which may outlive this media.
    std::shared_ptr<Pending> PendingBinds = std::make_shared<Pending>();
    std::map<std::string, std::shared_ptr<platform::vector::SvgDocument>> Documents; // by file
};

} // namespace kiwabi
