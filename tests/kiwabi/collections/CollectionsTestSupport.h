// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the collection tests share: a temporary private storage, the settings' switched-off
// marks, media that make stand-in textures (no GPU), and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "kiwabi/assets/ItemPictureTable.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/collections/GameItem.h"
#include "native/ExtensionRegistry.h"
#include "platform/Files.h"
#include "platform/audio/PcmFormat.h"
#include "zuvo/Console.h"
#include "zuvo/ext/Vorbis.h"

namespace collections_test {

namespace fs = std::filesystem;
using kiwabi::Collection;
using kiwabi::CollectionDB;
using kiwabi::GameItem;

using testsupport::TempDir;

// A texture stand-in: the database never looks inside one, it only hands it back.
struct FakeTexture {
    // The name that describe() made from the texture's source; the tests compare it in place of
    // pixels.
    std::string Source;
};

// Stands in for the GPU side and notes each request in order. Unless DeferBinds is set, a bind
// reports inside makeTexture().
class FakeMedia : public kiwabi::CollectionMedia {
public:
    // Deferred: binds report when flushBinds() runs, as the GPU upload does later.
    bool DeferBinds = false;
    std::set<std::string> FailingBinds; // sources whose bind reports false
    std::vector<std::string> Made, Disposed, Decoded;
    std::vector<std::function<void()>> PendingBinds;

    // A built-in picture gives its Name, such as "lion"; a parent's file gives its file name
    // without the folder, such as "2.jxr".
    static std::string describe(const kiwabi::ItemImageSource& source) {
        if (auto* p = std::get_if<const kiwabi::ItemPicture*>(&source)) return std::string((*p)->Name);
        return std::get<fs::path>(source).filename().string();
    }
    // Undoes the cast in makeTexture(), so it holds only for a non-null texture that came from
    // this class.
    static std::string sourceOf(const Texture& t) { return reinterpret_cast<const FakeTexture*>(t.get())->Source; }

    Texture makeTexture(const kiwabi::ItemImageSource& source, std::function<void(bool)> bound) override {
        auto fake = std::make_shared<FakeTexture>(FakeTexture{describe(source)});
        Made.push_back(fake->Source);
        // Settled when the texture is made: a later change to FailingBinds does not alter a bind
        // already waiting.
        const bool ok = !FailingBinds.count(fake->Source);
        // The direct branch reports before the caller has received the texture, the hardest order
        // for the code under test.
        if (DeferBinds)
            PendingBinds.push_back([bound, ok] { bound(ok); });
        else
            bound(ok);
        // Aliasing: shares the stand-in's lifetime; the pointer is only compared and passed on.
        return Texture(fake, reinterpret_cast<glim::GlimTexture*>(fake.get()));
    }
    void disposeTexture(const Texture& t) override { Disposed.push_back(sourceOf(t)); }
    // Answers at once with no picture; what counts for the tests is which file was asked for.
    void decodePicture(const fs::path& file, std::function<void(Picture)> done) override {
        Decoded.push_back(file.filename().string());
        done(nullptr);
    }
    void flushBinds() {
        // The list is taken out first, because a bind's callback may start another load. Binds
        // queued by it go into the emptied list and wait for the next flush instead of disturbing
        // this loop.
        auto binds = std::move(PendingBinds);
        PendingBinds.clear();
        for (auto& b : binds) b();
    }
};

// frames of a 440 Hz tone in the app's sound format.
inline zuvo::ByteArray tone(std::size_t frames) {
    // Two samples a frame, left and right side by side: frame i is at 2 * i and 2 * i + 1, both
    // with the same value.
    std::vector<float> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) s[2 * i] = s[2 * i + 1] = 0.4f * std::sin(2 * M_PI * 440 * i / 44100.0);
    return zuvo::ByteArray(platform::audio::PcmFormat::toBytes(s));
}

class CollectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        zuvo::Console::DebugOutput = [](const std::string&) {};
        // Level 2 is an error and 0 an info; any other level counts as a warning. The hook
        // captures the fixture, so TearDown has to remove it.
        zuvo::Console::LogHook = [this](int level, const std::string& text) {
            (level == 2 ? errors : level == 0 ? infos : warnings).push_back(text);
        };
        zuvo::Vorbis::reset();
        media = std::make_shared<FakeMedia>();
    }
    void TearDown() override {
        // The loaded collection is static and would outlive the test. It is released first, while
        // the media and the log hook are still there.
        Collection::unloadCurrent();
        // A test may have switched the extension off; it is put back before the reset so that the
        // next test starts with a usable codec.
        native::ExtensionRegistry::setAvailable(zuvo::Vorbis::EXTENSION_ID, true);
        zuvo::Vorbis::reset();
        zuvo::Console::LogHook = nullptr;
        zuvo::Console::DebugOutput = nullptr;
    }

    fs::path base() const { return storage.path / "collections"; }
    fs::path manifest() const { return base() / "collections.xml"; }

    // Starts the database as the app does, with the real built-in manifest.
    void start(fs::path appFolder = KIWABI_SOURCE_DIR) {
        // Calling this a second time in a test acts as a restart: the storage folder stays, the
        // database is set up anew from its files.
        CollectionDB::Setup s;
        s.OS = os;
        s.AppFolder = std::move(appFolder);
        s.StorageFolder = storage.path;
        s.DocumentsFolder = documents.path;
        // Looks in the set at the time of the call, so a test can change switchedOff after the
        // start.
        s.IsSwitchedOff = [this](const std::string& id) { return switchedOff.count(id) > 0; };
        s.ForgetSwitchedOff = [this](const std::string& id) {
            switchedOff.erase(id);
            forgotten.push_back(id);
        };
        s.Media = media;
        CollectionDB::init(s);
    }

    // An app folder with the real built-in manifest and, for the given collections, spoken
    // names of our own: item k of a collection lasts 1000 + 100 k frames.
    fs::path voicedApp(const std::vector<std::string>& collections) {
        const fs::path dir = app.path / "assets" / "collections";
        fs::create_directories(dir);
        fs::copy_file(fs::path(KIWABI_SOURCE_DIR) / "assets" / "collections" / "collections.xml",
                      dir / "collections.xml", fs::copy_options::overwrite_existing);
        for (const auto& id : collections) {
            fs::create_directories(dir / id);
            // Counts only the items of this collection, because the table's other rows are skipped
            // before it moves on.
            std::size_t k = 0;
            for (const auto& p : kiwabi::ItemPictureTable::all()) {
                if (p.Collection != id) continue;
                const auto file = dir / id / (std::string(p.Item) + ".ogg");
                // gtest evaluates the argument once, so k goes up by exactly one for each file.
                EXPECT_GT(zuvo::Vorbis::encodePCMToFile(tone(1000 + 100 * k++), file.string()), 0) << file;
            }
        }
        return app.path;
    }

    // Has to run before start(), which reads the manifest. A failed write ends only this helper,
    // not the test that called it.
    void writeManifest(const std::string& text) {
        fs::create_directories(base());
        ASSERT_TRUE(platform::Files::writeText(manifest(), text));
    }
    std::string read(const fs::path& file) const {
        auto text = platform::Files::readText(file);
        // A text that no file is expected to hold, so that a comparison fails with a readable
        // message and not with an empty optional.
        return text ? *text : "<unreadable>";
    }
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<Collection>>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c->ID);
        return out;
    }
    static std::vector<std::string> ids(const std::vector<std::shared_ptr<GameItem>>& list) {
        std::vector<std::string> out;
        for (const auto& i : list) out.push_back(i->ID);
        return out;
    }
    // Compares only the beginning of a message: rfind from position 0 can match nowhere else.
    // Paths or reasons at the end may vary.
    bool logged(const std::vector<std::string>& list, const std::string& start) const {
        for (const auto& l : list)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }

    TempDir storage, documents, app;
    std::string os = "Linux";
    std::set<std::string> switchedOff;
    // In the order of the calls and with repeats, which the set above would not show.
    std::vector<std::string> forgotten;
    std::shared_ptr<FakeMedia> media;
    std::vector<std::string> errors, warnings, infos;
};

} // namespace collections_test
