// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/StageCollectionMedia.h"

#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/ItemPictureTable.h"
#include "kiwabi/collections/CollectionDB.h"
#include "platform/vector/BitmapNode.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgDocument.h"
#include "platform/vector/SvgPicture.h"
#include "zuvo/Console.h"
#include "zuvo/sound/DynamicSound.h"

namespace kiwabi {

// Turns an item's stored sound and picture into what the stage can play and show. makeTexture
// files the caller's callback in PendingBinds under the texture's address; the upload's report or
// disposeTexture, whichever comes first, takes the entry out and calls it. Built-in drawings come
// from SVG documents kept in Documents, so each file is parsed once however many pictures are made
// from it.
std::shared_ptr<platform::audio::Sound> StageCollectionMedia::makeSound(std::shared_ptr<zuvo::ByteArray> pcm,
                                                                        const std::string& label) {
    if (!pcm) return nullptr;
    return zuvo::DynamicSound::create(std::move(pcm), label);
}

std::shared_ptr<zuvo::ByteArray> StageCollectionMedia::soundData(const platform::audio::Sound& sound) {
    if (auto* dynamic = dynamic_cast<const zuvo::DynamicSound*>(&sound)) return dynamic->getData();
    return CollectionMedia::soundData(sound);
}

CollectionMedia::Texture StageCollectionMedia::makeTexture(const ItemImageSource& source,
                                                           std::function<void(bool)> bound) {
    glim::TextureSource pixels;
    // get_if yields a pointer to the variant's own pointer, hence the double dereference. A null
    // drawing leaves pixels empty, and the method then returns null without calling bound.
    if (auto* drawing = std::get_if<const ItemPicture*>(&source)) {
        if (*drawing) pixels = builtinPicture(**drawing);
    } else {
        pixels = std::get<std::filesystem::path>(source).string();
    }
    if (pixels.isNone()) return nullptr;
    auto texture = glim::GlimTexture::fromAnything(pixels, glim::Rectangle{0, 0, 512, 512}, true, 2);
    auto stage = Stage.lock();
    // With no stage to upload to, the caller hears of the failure at once, before it has the
    // returned texture in hand.
    if (!texture || !stage || !stage->Context) {
        if (texture && bound) bound(false);
        return texture;
    }
    const glim::GlimTexture* key = texture.get();
    (*PendingBinds)[key] = bound;
    // The entry is filed before bind, so a report made during the call finds it. The key is only
    // compared, never followed, as the texture may be gone by then.
    texture->Page->bind(*stage, [pending = PendingBinds, key](bool ok) {
        auto it = pending->find(key);
        if (it == pending->end()) return;
        auto report = std::move(it->second);
        pending->erase(it);
        if (report) report(ok);
    });
    return texture;
}

void StageCollectionMedia::disposeTexture(const Texture& texture) {
    if (!texture) return;
    if (texture->Page) texture->Page->dispose();
    auto it = PendingBinds->find(texture.get());
    if (it == PendingBinds->end()) return;
    // Taken out before the call, so a callback that disposes the same texture again finds no
    // entry.
    auto report = std::move(it->second);
    PendingBinds->erase(it);
    if (report) report(false);
}

CollectionMedia::Picture StageCollectionMedia::builtinPicture(const ItemPicture& picture) {
    const std::string file = (CollectionDB::appFolder() / ItemPictureTable::relativePath(picture)).string();
    auto& document = Documents[file];
    if (!document) {
        auto loaded = platform::vector::SvgDocument::fromFile(file);
        if (!loaded) {
            zuvo::Console::error("Error loading item picture: " + loaded.error());
            // Drops the empty entry that the lookup above created. This ends the life of the
            // reference document, so nothing may use it afterwards.
            Documents.erase(file);
            return nullptr;
        }
        document = *loaded;
    }
    // The drawing sits in its box of the 512-unit item square.
    const auto box = ItemPictureTable::box(picture);
    const auto& own = document->box();
    auto svg = platform::vector::SvgPicture::create(document);
    if (own.width > 0 && own.height > 0) {
        svg->setScaleX(box.Width / own.width);
        svg->setScaleY(box.Height / own.height);
    }
    // The file's own origin is scaled too, so it is taken off. With own.x 10, own.width 100, box.X
    // 56 and box.Width 400, the scale is 4 and x is 16: the left edge lands at 16 + 10 * 4 = 56.
    svg->setX(box.X - own.x * svg->scaleX());
    svg->setY(box.Y - own.y * svg->scaleY());
    auto group = platform::vector::Group::create(std::string(picture.Name));
    group->addChild(svg);
    return group;
}

void StageCollectionMedia::decodePicture(const std::filesystem::path& file, std::function<void(Picture)> done) {
    glim::GlimUtils::loadBitmapFromURL(file.string(), [done](std::shared_ptr<platform::Bitmap> bitmap) {
        if (!done) return;
        done(bitmap ? platform::vector::BitmapNode::create(std::move(bitmap), true) : nullptr);
    });
}

} // namespace kiwabi
