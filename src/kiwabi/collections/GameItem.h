// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One thing a child learns: a picture and its spoken name. Built-in items show a drawing
// that comes with the app; items a parent added show a photo stored in the collection's
// user folder. Any item may carry a parent's recording, which replaces the built-in name.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Result.h"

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

class Collection;
struct ItemPicture;

class GameItem : public std::enable_shared_from_this<GameItem> {
public:
    using Done = std::function<void(const std::shared_ptr<GameItem>& item, bool success)>;
    using PictureDone = std::function<void(std::shared_ptr<platform::vector::Node> picture)>;

    GameItem(std::string id, const std::shared_ptr<Collection>& owner, const ItemPicture* builtinImage = nullptr);

    std::string ID;
    std::weak_ptr<Collection> Owner;
    const ItemPicture* BuiltinImageClass = nullptr; // none for an item a parent added
    std::shared_ptr<glim::GlimTexture> Image;       // while loaded
    std::shared_ptr<platform::audio::Sound> Recording;
    bool IsUserRecording = false;
    // What the item's manifest element holds besides its id, as XML (attributes, content):
    // written back as it was read.
    std::string KeptAttributes, KeptContent;

    bool isUserAdded() const { return BuiltinImageClass == nullptr; }
    std::filesystem::path userImageFile() const;    // ID + ".jxr" in the owner's UserDir
    std::filesystem::path userSoundFile() const;    // ID + "_user.ogg" in the owner's UserDir
    std::filesystem::path builtinSoundFile() const; // ID + ".ogg" in the owner's Dir
    bool hasUserImage() const;

    // The sound (as loadSound), then the picture; done(item, success) once.
    void load(Done done);
    // The picture as a CPU-side drawing: a built-in drawing at once; a parent's picture
    // decoded from its file (none at once when the file is missing).
    void getDisplayObject(PictureDone completion);
    // A recording that does not decode is moved aside (the built-in name plays again at
    // the next load); files whose links lead out of the content folders are not read.
    void loadSound();
    // Writes a parent's recording to the recording file (or removes the file when there
    // is no recording). Only for a parent's recording. The reason when the file could not
    // be written (it is logged too).
    platform::Status saveUserSound();
    // Drops a parent's recording and its file, then falls back to the built-in name.
    void clearUserSound();
    // Frees the texture's page and drops the picture and the sound.
    void unload();
    // <item id="ID"/>, with what was kept
    std::string toXMLString() const;

private:
    // A recording that does not decode becomes "<file>.corrupt-N" beside it.
    static void setAside(const std::filesystem::path& file);
};

} // namespace kiwabi
