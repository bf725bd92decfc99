// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What items need from the rest of the app to load and save their pictures and spoken
// names: the sound codec, playable sounds, textures on the stage and CPU-side pictures.
// The collection database holds one instance; the shell gives it the GPU-backed one, tests
// give it fakes. Every call runs on the event thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/Files.h"
#include "zuvo/ByteArray.h"

namespace glim {
class GlimTexture;
}
namespace platform::audio {
class Sound;
}
namespace platform::vector {
class Node;
}

namespace kiwabi {

struct ItemPicture;

// Where an item's picture comes from: a built-in drawing, or a parent's picture file.
using ItemImageSource = std::variant<const ItemPicture*, std::filesystem::path>;

class CollectionMedia {
public:
    using Texture = std::shared_ptr<glim::GlimTexture>;
    using Picture = std::shared_ptr<platform::vector::Node>;

    virtual ~CollectionMedia() = default;

    // --- spoken names (default: the Vorbis codec extension and in-memory sounds) ---
    // Whether the codec can decode at all; without it no file is judged damaged.
    virtual bool canDecodeSound();
    // The whole contents of an Ogg Vorbis file to PCM in the app's sound format, or none.
    virtual std::shared_ptr<zuvo::ByteArray> decodeSound(const platform::Bytes& ogg);
    // Writes pcm as an Ogg Vorbis file at file (atomically); the reason when nothing was
    // written.
    virtual platform::Status encodeSound(const zuvo::ByteArray& pcm, const std::filesystem::path& file);
    // A playable sound of pcm, labelled for the record of sounds played.
    virtual std::shared_ptr<platform::audio::Sound> makeSound(std::shared_ptr<zuvo::ByteArray> pcm,
                                                              const std::string& label);
    // The PCM a sound plays, or none.
    virtual std::shared_ptr<zuvo::ByteArray> soundData(const platform::audio::Sound& sound);

    // --- pictures (default: none; the GPU-backed media of the shell makes them) ---
    // The picture over 0, 0, 512, 512, transparent, pixel density 2, on a page of its own,
    // uploaded to the stage; bound(success) is called once when the upload has reported.
    // None (and bound is not called) when no texture can be made.
    virtual Texture makeTexture(const ItemImageSource& source, std::function<void(bool)> bound);
    // Frees the texture's page (its GPU memory).
    virtual void disposeTexture(const Texture& texture);
    // A new instance of a built-in drawing, or none.
    virtual Picture builtinPicture(const ItemPicture& picture);
    // Decodes a parent's picture file into a bitmap picture drawn with smoothing; done gets
    // none when decoding fails. Called once, now or later.
    virtual void decodePicture(const std::filesystem::path& file, std::function<void(Picture)> done);
};

} // namespace kiwabi
