// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/CollectionMedia.h"

#include "platform/audio/PcmFormat.h"
#include "platform/audio/Sound.h"
#include "platform/vector/Node.h"
#include "zuvo/ext/Vorbis.h"
#include "zuvo/sound/DynamicSound.h"

namespace kiwabi {

// Supplies the default sound and picture services behind the virtual interface. Sound calls go to
// the Vorbis extension and the in-memory sound classes, with PCM byte arrays passing between them:
// decoded bytes feed makeSound, and soundData gives bytes back for encoding. The picture calls are
// stand-still defaults that report no picture.
bool CollectionMedia::canDecodeSound() {
    return zuvo::Vorbis::isAvailable();
}

std::shared_ptr<zuvo::ByteArray> CollectionMedia::decodeSound(const platform::Bytes& ogg) {
    return zuvo::Vorbis::decodeBytesToPCM(ogg);
}

// A negative return means failure; the reason is then fetched separately, so it must be read
// before another write.
platform::Status CollectionMedia::encodeSound(const zuvo::ByteArray& pcm, const std::filesystem::path& file) {
    if (zuvo::Vorbis::encodePCMToFile(pcm, file.string()) >= 0) return platform::Status::success();
    return zuvo::Vorbis::lastWriteError();
}

std::shared_ptr<platform::audio::Sound> CollectionMedia::makeSound(std::shared_ptr<zuvo::ByteArray> pcm,
                                                                   const std::string& label) {
    if (!pcm) return nullptr;
    return platform::audio::Sound::fromPcm(pcm->data(), pcm->length(), label);
}

std::shared_ptr<zuvo::ByteArray> CollectionMedia::soundData(const platform::audio::Sound& sound) {
    // A fresh recording plays from the samples it holds.
    if (auto* dynamic = dynamic_cast<const zuvo::DynamicSound*>(&sound)) return dynamic->getData();
    // Other sounds hold decoded samples, which are converted into a new byte array.
    const auto& samples = sound.samples();
    if (!samples) return nullptr;
    return std::make_shared<zuvo::ByteArray>(platform::audio::PcmFormat::toBytes(*samples));
}

// Returns none without calling the callback, as the interface requires.
CollectionMedia::Texture CollectionMedia::makeTexture(const ItemImageSource&, std::function<void(bool)>) {
    return nullptr;
}

void CollectionMedia::disposeTexture(const Texture&) {}

CollectionMedia::Picture CollectionMedia::builtinPicture(const ItemPicture&) {
    return nullptr;
}

// Answers at once, before returning.
void CollectionMedia::decodePicture(const std::filesystem::path&, std::function<void(Picture)> done) {
    if (done) done(nullptr);
}

} // namespace kiwabi
