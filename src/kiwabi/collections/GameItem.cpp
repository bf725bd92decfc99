// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/GameItem.h"

#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionManifest.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "platform/Files.h"
#include "platform/audio/Sound.h"
#include "zuvo/Console.h"

namespace kiwabi {

using platform::Files;
using zuvo::Console;

// Loads, shows, saves and frees one item's picture and spoken name. File paths come from the
// owning collection, held weakly, so they are empty once it is gone. load fetches the sound first
// and then asks the media for a texture, whose upload may report later. A parent's recording takes
// precedence over the built-in sound, and IsUserRecording records which of the two Recording
// holds; saving and clearing act only when it is set.
GameItem::GameItem(std::string id, const std::shared_ptr<Collection>& owner, const ItemPicture* builtinImage)
    : ID(std::move(id)), Owner(owner), BuiltinImageClass(builtinImage) {}

std::filesystem::path GameItem::userImageFile() const {
    auto owner = Owner.lock();
    return owner ? owner->UserDir / (ID + ".jxr") : std::filesystem::path();
}

std::filesystem::path GameItem::userSoundFile() const {
    auto owner = Owner.lock();
    return owner ? owner->UserDir / (ID + "_user.ogg") : std::filesystem::path();
}

std::filesystem::path GameItem::builtinSoundFile() const {
    auto owner = Owner.lock();
    return owner ? owner->Dir / (ID + ".ogg") : std::filesystem::path();
}

// The content check comes last, as it follows links and refuses a file that leads outside the
// content folders.
bool GameItem::hasUserImage() const {
    const auto file = userImageFile();
    return !file.empty() && Files::isFile(file) && CollectionDB::isContentFile(file);
}

// The item must already be owned by a shared_ptr, since self keeps it alive until the upload
// reports. A missing or undecodable sound doesn't change the result; done gets false only for a
// picture that fails.
void GameItem::load(Done done) {
    loadSound();
    auto self = shared_from_this();
    if (!Image) {
        ItemImageSource source;
        bool hasSource = true;
        if (BuiltinImageClass)
            source = BuiltinImageClass;
        else if (hasUserImage())
            source = userImageFile();
        else
            hasSource = false;
        if (hasSource) {
            // Reported once, and never before Image is set, even when the media binds at once.
            struct Report {
                bool returned = false, pending = false, ok = false, done = false;
            };
            auto report = std::make_shared<Report>();
            auto finish = [self, done, report](bool ok) {
                // Guards against a second report, for example when the media returns no texture
                // but has called bound as well.
                if (report->done) return;
                report->done = true;
                if (done) done(self, ok);
            };
            auto bound = [report, finish](bool ok) {
                // During makeTexture the result is only stored; after it has returned, the result
                // is passed straight on.
                if (report->returned) return finish(ok);
                report->pending = true;
                report->ok = ok;
            };
            Image = CollectionDB::media().makeTexture(source, bound);
            report->returned = true;
            if (!Image) {
                Console::error("Couldn't make the picture of " + ID);
                finish(false);
            } else if (report->pending) {
                finish(report->ok);
            }
            return;
        }
    }
    // Reached when the picture was already there or the item has none; both count as success.
    if (done) done(self, true);
}

// Makes a separate picture and leaves Image untouched. Each path calls completion, with none when
// there is no picture.
void GameItem::getDisplayObject(PictureDone completion) {
    auto& media = CollectionDB::media();
    if (BuiltinImageClass) {
        auto picture = media.builtinPicture(*BuiltinImageClass);
        if (completion) completion(picture);
        return;
    }
    if (!hasUserImage()) {
        if (completion) completion(nullptr);
        return;
    }
    media.decodePicture(userImageFile(), [completion](CollectionMedia::Picture picture) {
        if (completion) completion(std::move(picture));
    });
}

void GameItem::loadSound() {
    // A recording already held, perhaps one not yet saved, is not replaced by what is on disk.
    if (Recording) return;
    const auto userFile = userSoundFile();
    const bool fromUser = !userFile.empty() && Files::isFile(userFile) && CollectionDB::isContentFile(userFile);
    const auto file = fromUser ? userFile : builtinSoundFile();
    if (file.empty() || !Files::isFile(file) || !CollectionDB::isContentFile(file)) return;
    auto bytes = Files::readBytes(file, Files::SOUND_MAX_BYTES);
    if (!bytes) {
        Console::error("Error reading file " + file.string() + ": " + bytes.error());
        return;
    }
    auto& media = CollectionDB::media();
    auto pcm = media.decodeSound(*bytes);
    if (!pcm || pcm->length() == 0) {
        Console::error("Error decoding file " + file.string());
        // Only a file the working codec rejects is damaged; without the codec every file
        // fails and a parent's recording must survive until it can be played again.
        // It is set aside, not deleted: what a full disk cut short may still be rescued.
        if (fromUser && media.canDecodeSound()) setAside(file);
        return;
    }
    Recording = media.makeSound(std::move(pcm), ID);
    // Stays false when no sound could be made, so saveUserSound won't take the missing Recording
    // as a wish to delete the file.
    IsUserRecording = Recording && fromUser;
}

// Takes the first free number from 1 to 999, so earlier copies are not overwritten: with
// .corrupt-1 present, the file becomes .corrupt-2.
void GameItem::setAside(const std::filesystem::path& file) {
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = file;
        aside += ".corrupt-" + std::to_string(n);
        if (Files::exists(aside)) continue;
        if (auto st = Files::move(file, aside); !st) {
            Console::error("Error setting the recording aside: " + st.error());
            return;
        }
        Console::info("Kept the recording that does not play as " + aside.filename().string());
        return;
    }
    Console::error("Error setting the recording aside: no free name beside " + file.string());
}

platform::Status GameItem::saveUserSound() {
    using platform::Status;
    if (!IsUserRecording) return Status::failure("not a parent's recording");
    const auto file = userSoundFile();
    if (file.empty()) return Status::failure("the item has no folder");
    // The flag set with no Recording means that the parent's sound was removed, so saving deletes
    // its file.
    if (!Recording) {
        auto st = Files::deleteRecursive(file);
        if (!st) Console::error("Error deleting file: " + st.error());
        return st;
    }
    auto& media = CollectionDB::media();
    auto pcm = media.soundData(*Recording);
    // The encoder replaces the file atomically: the old recording stays until the new one
    // is whole.
    auto st = pcm ? media.encodeSound(*pcm, file) : Status::failure("the recording holds no samples");
    if (!st) Console::error("Error saving recording " + file.string() + ": " + st.error());
    return st;
}

void GameItem::clearUserSound() {
    if (!IsUserRecording) return;
    // Both fields are reset before loadSound, which returns early while Recording is set.
    Recording = nullptr;
    IsUserRecording = false;
    const auto file = userSoundFile();
    if (!file.empty()) {
        if (auto st = Files::deleteRecursive(file); !st) Console::error("Error deleting file: " + st.error());
    }
    // With the parent's file gone this finds the built-in sound, if there is one.
    loadSound();
}

void GameItem::unload() {
    // The page is freed explicitly, because dropping this pointer alone would not ask the media to
    // do so.
    if (Image) CollectionDB::media().disposeTexture(Image);
    Image = nullptr;
    Recording = nullptr;
    IsUserRecording = false;
}

// KeptAttributes is joined on directly, so it must be empty or begin with a space. Both kept
// strings are already XML and must not be escaped again; only ID is.
std::string GameItem::toXMLString() const {
    const std::string start = "<item id=\"" + CollectionManifest::escapeAttribute(ID) + "\"" + KeptAttributes;
    return KeptContent.empty() ? start + "/>" : start + ">" + KeptContent + "</item>";
}

} // namespace kiwabi
