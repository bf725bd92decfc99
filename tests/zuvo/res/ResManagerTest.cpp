// SPDX-License-Identifier: GPL-3.0-or-later
// Resource libraries: a zip package served on loopback, loaded by name, its members named
// and decoded by their type suffixes, futures for members asked for while it loads.
#include <gtest/gtest.h>

#include <filesystem>

#include "LogCapture.h"
#include "LoopbackServer.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/codec/Png.h"
#include "platform/vector/BitmapNode.h"
#include "platform/vector/Draw.h"
#include "zuvo/graphic/ImageDataFVG.h"
#include "zuvo/res/ResEvent.h"
#include "zuvo/res/ResManager.h"
#include "zuvo/res/ResPackage.h"
#include "zuvo/sound/SoundManager.h"

using namespace zuvo;
using platform::Loop;
using testing_http::LoopbackServer;
using testing_http::pumpUntil;

namespace {
// Checks how a zip package becomes a library of named resources. The fixture writes a package with
// one member of many kinds, serves it on loopback and points ResManager at the server; the tests
// then load it, or ask for a member and get a Future that is answered once the load ends and the
// main loop is pumped. ResManager keeps its state in statics, so it is set up before and reset
// after each test that uses it. Other tests give bytes or members straight to ResPackage, or load
// a package through the file scheme.
std::vector<uint8_t> bytes(const ByteArray& b) {
    return b.bytes();
}

// A 10 by 10 square with its corner at the origin, filled with one color.
std::shared_ptr<ImageData> square(uint32_t color) {
    auto img = ImageData::create();
    img->addDrawCommands(
        {GraphicsCommand::solidFill(color), GraphicsCommand::path({1, 2, 2, 2, 7}, {0, 0, 10, 0, 10, 10, 0, 10})});
    return img;
}

class ResManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Loop::main().setHeadless(true);
        dir = std::filesystem::temp_directory_path() / ("resmanager" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto png = platform::codec::Png::encode(platform::Bitmap(4, 4, true, 0xFF00FF00));
        auto ogg = platform::Files::readBytes(std::string(KIWABI_SOURCE_DIR) + "/assets/sounds/click.ogg");
        // The capital B is deliberate: the picture is later looked up as ui.pics.b.
        std::map<std::string, std::shared_ptr<ImageData>> fvl = {{"B", square(0x0000FF)}, {"a", square(0xFF0000)}};
        std::string json = R"({"Hello": "Hi", "Count": 3})";
        std::string svg =
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="#f00"/></svg>)";
        // Besides the good members there are two that must fail without spoiling the rest:
        // thing_xyz.bin has a suffix no decoder knows, and broken_fvg.bin is just two bytes long.
        ASSERT_TRUE(ResPackage::writeFile((dir / "ui.zip").string(),
                                          {
                                              {"__Logo_fvg.bin", bytes(ImageDataFVG::write(*square(0xFF0000)))},
                                              {"pics_fvl", bytes(ImageDataFVG::writeLibrary(fvl))},
                                              {"Strings_str.json", std::vector<uint8_t>(json.begin(), json.end())},
                                              {"icon.png", *png},
                                              {"click.ogg", *ogg},
                                              {"art/star.svg", std::vector<uint8_t>(svg.begin(), svg.end())},
                                              {"readme.txt", {'o', 'k'}},
                                              {"thing_xyz.bin", {1}},
                                              {"broken_fvg.bin", {9, 9}},
                                          }));
        auto zip = platform::Files::readBytes((dir / "ui.zip").string());
        ASSERT_TRUE(zip);
        // Filled before the server is created, since its handler reads body on another thread from
        // then on.
        body.assign(zip->begin(), zip->end());
        server = std::make_unique<LoopbackServer>([this](httplib::Server& s) {
            s.Get("/ui.zip", [this](const httplib::Request&, httplib::Response& res) {
                // Counts downloads, so a test can tell one request from several; atomic because
                // the handler runs on a server thread.
                ++requests;
                res.set_content(body, "application/zip");
            });
            s.Get("/junk.zip",
                  [](const httplib::Request&, httplib::Response& res) { res.set_content("PK junk", "x/y"); });
        });
        ResManager::init(server->url(""));
    }
    void TearDown() override {
        // The manager lets go of its libraries before the server it was pointed at goes away.
        ResManager::reset();
        server.reset();
        std::filesystem::remove_all(dir);
    }
    void loadUi() {
        // Registered as UI and then found as ui: library names are matched without regard to case.
        ResManager::loadLibrary("UI", "ui.zip");
        ASSERT_TRUE(pumpUntil([] { return ResManager::isLibraryLoaded("ui"); }));
    }

    std::filesystem::path dir;
    std::string body;
    std::atomic<int> requests{0};
    std::unique_ptr<LoopbackServer> server;
};
} // namespace

TEST_F(ResManagerTest, MembersAreNamedAndDecodedByTheirSuffixes) {
    LogCapture log;
    loadUi();
    EXPECT_EQ(log.count(0, "Loading library ui from ui.zip"), 1);
    // underscores and the suffix go; the picture is a factory of its ImageData
    auto logo = ResManager::getDisplayObjectFactory("ui.logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->Type, DisplayObjectFactory::IMAGEDATA);
    // Drawn with the identity matrix, the square exactly fills the 10 by 10 bitmap, so its middle
    // pixel must be the fill color, made opaque.
    platform::Bitmap shot(10, 10);
    platform::vector::draw(*ResManager::getDisplayObject("UI", "Logo"), shot, platform::Matrix{});
    EXPECT_EQ(shot.getPixel(5, 5), 0xFFFF0000u);
    // every picture of the library under base.name
    ASSERT_TRUE(ResManager::getDisplayObjectFactory("ui.pics.a"));
    EXPECT_EQ(ResManager::getDisplayObjectFactory("ui.pics.b")->Type, DisplayObjectFactory::IMAGEDATA);
    // the texts of a string table, the numbers left out
    EXPECT_EQ(ResManager::getResource("ui.strings.hello"), Value("Hi"));
    EXPECT_TRUE(ResManager::getResource("ui.strings.count").isNone());
    // plain members
    auto icon = ResManager::getBitmapData("ui.icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getPixel(1, 1), 0xFF00FF00u);
    // A plain picture can be shown too: it comes wrapped in a BitmapNode.
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::vector::BitmapNode>(ResManager::getDisplayObject("ui.icon")));
    // The folder in art/star.svg becomes a part of the name, with a dot for the slash.
    auto star = ResManager::getDisplayObjectFactory("ui.art.star");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->Type, DisplayObjectFactory::CLASSDATA);
    // Every call builds a new object, so one factory can serve several places on the display list.
    EXPECT_NE(star->toDisplayObject(), star->toDisplayObject());
    EXPECT_EQ(ResManager::getBitmapData("ui.art.star"), nullptr);
    EXPECT_EQ(ResManager::getResource("ui.readme"), Value("ok"));
    EXPECT_EQ(ResManager::getResource("ui._libname"), Value());
    // The library's dictionary carries its own name under LIB_NAME, read here directly from the
    // dictionary; the request just before finds nothing.
    EXPECT_EQ(ResManager::Libraries["ui"]->getOwn(ResManager::LIB_NAME), Value("ui"));
    // failures are logged and left out
    EXPECT_EQ(log.count(2, "Resource ui.thing_xyz has unknown decoder type"), 1);
    EXPECT_TRUE(ResManager::getResource("ui.thing").isNone());
    EXPECT_TRUE(ResManager::getResource("ui.broken").isNone());
    EXPECT_EQ(log.count(2, "Truncated FVG"), 1);
    // The member exists but is text, so it has no factory: the answer is null and an error is
    // logged.
    EXPECT_EQ(ResManager::getDisplayObjectFactory("ui.readme"), nullptr);
    EXPECT_EQ(log.count(2, "Tried to get unknown display object: ui.readme"), 1);
    // the library's sounds play by name
    EXPECT_TRUE(SoundManager::Resources("ui", "click"));
}

TEST_F(ResManagerTest, FuturesWaitForTheLibraryAndTheLatestWins) {
    // This only tells the manager where the library is; the first request for a member starts the
    // download.
    ResManager::addLibraryURL("ui", "ui.zip");
    std::vector<std::string> events;
    auto onLoaded = platform::Listener(
        [&](platform::Event& e) { events.push_back(e.type() + " " + static_cast<ResEvent&>(e).ResName); });
    // The listener refers to events, a local, and the manager outlives the test body, so it is
    // removed again at the end.
    ResManager::addEventListener(ResEvent::LIBRARY_LOADED, onLoaded, false);
    Value first = ResManager::getResource("ui.readme");
    // The same member as the first request, in other letter case. This future takes the place of
    // the first, whose callback then does not run.
    Value second = ResManager::getResource("UI", "README");
    Value other = ResManager::getResource("ui.strings.hello");
    ASSERT_TRUE(first.isObject());
    ASSERT_EQ(first.asObject().TypeName, "Future");
    EXPECT_EQ(ResManager::getDisplayObjectFactory("ui.logo"), nullptr) << "still loading";
    std::vector<std::string> got;
    // Callbacks can be set after the request, because the answer cannot arrive before the loop is
    // pumped.
    first.objectAs<Future>()->Callback = [&](const Value& v) { got.push_back("first " + v.toString()); };
    second.objectAs<Future>()->Callback = [&](const Value& v) { got.push_back("second " + v.toString()); };
    other.objectAs<Future>()->Callback = [&](const Value& v) {
        got.push_back("other " + v.toString());
        // Thrown on purpose: the error must be logged, and the other future and the loaded event
        // must still get through.
        throw std::runtime_error("callback boom");
    };
    LogCapture log;
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    // Sorted because the test does not depend on the order in which futures are answered.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"other Hi", "second ok"}));
    EXPECT_EQ(log.count(2, "Error in resource library future callback: "), 1);
    EXPECT_EQ(events, std::vector<std::string>{"ResEventLibLoaded ui"});
    EXPECT_EQ(requests.load(), 1) << "one download however often it was asked for";
    EXPECT_TRUE(ResManager::Futures.empty());
    ResManager::listLibraryContents("ui");
    EXPECT_EQ(log.count(0, "Dict("), 1);
    ResManager::unloadLibrary("ui");
    EXPECT_FALSE(ResManager::isLibraryLoaded("ui"));
    // Once unloaded, the library is as unknown as one that was not loaded at all.
    ResManager::listLibraryContents("ui");
    EXPECT_EQ(log.count(0, "Unknown library ui"), 1);
    ResManager::removeEventListener(ResEvent::LIBRARY_LOADED, onLoaded);
}

TEST_F(ResManagerTest, BadNamesUnknownLibrariesAndBrokenPackages) {
    LogCapture log;
    EXPECT_TRUE(ResManager::getResource("nodot").isNone());
    EXPECT_EQ(log.count(2, "Error breaking down resourceID: nodot"), 1);
    EXPECT_EQ(ResManager::getDisplayObjectFactory("nodot"), nullptr);
    // The log runs through the whole test, so this count includes the failure from getResource
    // above.
    EXPECT_EQ(log.count(2, "Error breaking down resourceID: nodot"), 2);
    ResManager::loadLibrary("Nowhere");
    EXPECT_EQ(log.count(2, "Tried to load unknown library: nowhere"), 1);
    // a member of a library without a URL: its future hears there is nothing
    Value lost = ResManager::getResource("nowhere.thing");
    bool told = false;
    // The answer comes through the loop, not from inside getResource, which leaves time to set the
    // callback.
    lost.objectAs<Future>()->Callback = [&](const Value& v) { told = v.isNone(); };
    ASSERT_TRUE(pumpUntil([&] { return told; }));
    // a package that is no archive: logged, and whoever waited hears there is nothing
    ResManager::addLibraryURL("junk", "junk.zip");
    Value f = ResManager::getResource("junk.anything");
    bool called = false;
    // Starts as a text, so that the empty answer checked below must have come from the callback.
    Value answer = Value("unset");
    f.objectAs<Future>()->Callback = [&](const Value& v) {
        called = true;
        answer = v;
    };
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_TRUE(answer.isNone());
    EXPECT_FALSE(ResManager::isLibraryLoaded("junk"));
    // The server did answer, with bytes that are no archive, so the log says DecodeError.
    EXPECT_EQ(log.count(2, "Error loading junk from " + server->url("/junk.zip") + ": DecodeError : "), 1);
}

TEST(ResPackage, DamagedArchivesAreRefused) {
    auto dir = std::filesystem::temp_directory_path() / ("respkg" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Long enough that the compressed data leaves room for the damage done below.
    std::vector<uint8_t> big(100000, 'x');
    ASSERT_TRUE(ResPackage::writeFile((dir / "p.zip").string(), {{"a.txt", {'a'}}, {"big.bin", big}}));
    auto zip = platform::Files::readBytes((dir / "p.zip").string());
    ASSERT_TRUE(zip);
    auto ok = ResPackage::fromBytes(zip->data(), zip->size());
    ASSERT_TRUE(ok);
    ASSERT_EQ((*ok)->Members.size(), 2u);
    EXPECT_EQ((*ok)->Members[1].Data, big);
    // every cut, and damage in the compressed data, is an error
    for (size_t n = 0; n < zip->size(); n += 97) EXPECT_FALSE(ResPackage::fromBytes(zip->data(), n)) << n;
    std::vector<uint8_t> flipped = *zip;
    // XOR with a value other than zero changes every byte in the range. The archive must be at
    // least 200 bytes long for these indexes.
    for (size_t i = 60; i < 200; ++i) flipped[i] ^= 0x5A;
    EXPECT_FALSE(ResPackage::fromBytes(flipped.data(), flipped.size()));
    EXPECT_FALSE(ResPackage::fromBytes(nullptr, 0));
    std::filesystem::remove_all(dir);
}

// JSON members nested ever deeper: read up to the limit, refused and logged beyond it, and a
// member of fifty thousand levels (a few hundred bytes zipped) takes no stack with it.
TEST(ResPackage, DeeplyNestedJsonIsRefusedBeyondTheLimit) {
    struct Case {
        // How often open and close are repeated around the number: depth 2 with square brackets
        // gives [[1.5]]. In the last case each repeat opens a list and a dictionary, so the text
        // nests 100000 levels.
        int depth;
        const char* open;
        const char* close;
        bool read;
    } cases[] = {
        {Value::MAX_JSON_DEPTH, "[", "]", true},
        {Value::MAX_JSON_DEPTH, "{\"a\":", "}", true},
        {Value::MAX_JSON_DEPTH + 1, "[", "]", false},
        {Value::MAX_JSON_DEPTH + 1, "{\"a\":", "}", false},
        {50000, "[", "]", false},
        {50000, "[{\"a\":", "}]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " x " + c.open);
        std::string text;
        for (int i = 0; i < c.depth; ++i) text += c.open;
        text += "1.5";
        for (int i = 0; i < c.depth; ++i) text += c.close;
        LogCapture log;
        // Built by hand, so no archive is needed: instanceOf works from the member's name, kind
        // and data.
        const ResPackage::Member m{"deep.json", ResPackage::Kind::Data, {text.begin(), text.end()}};
        const Value v = ResPackage::instanceOf(m);
        // A refused member gives a nullish value and one logged error; it does not throw.
        EXPECT_EQ(v.isNullish(), !c.read);
        EXPECT_EQ(log.count(2, "Package member cannot be read: deep.json: JSON nests"), c.read ? 0 : 1);
        if (!c.read) continue;
        // All the way down to the number.
        Value at = v;
        int levels = 0;
        // Goes down one list or dictionary at a time, in a loop rather than by recursion, and
        // stops at the number, so levels must equal the depth that was written.
        while (!at.isNullish() && (at.isList() || at.isDict())) {
            at = at.isList() ? at.asList().at(0) : at.asDict()->get(Value(std::string("a")));
            ++levels;
        }
        EXPECT_EQ(levels, c.depth);
        EXPECT_EQ(at, Value(1.5));
    }
}

// A package made by a standard zip tool, loaded from disk through a file:// base.
TEST(ResManagerFiles, APackageOnDiskLoadsThroughTheFileScheme) {
    Loop::main().setHeadless(true);
    ResManager::init(std::string("file://") + KIWABI_FIXTURES + "/fvg");
    bool loaded = false;
    LogCapture log;
    ResManager::loadLibrary("fixtures", "package.zip");
    // Asked for right after loadLibrary, before the loop has run, so the value is still a Future.
    // The second argument is the name within the library and may itself contain dots.
    Value v = ResManager::getResource("fixtures", "notes.readme");
    v.objectAs<Future>()->Callback = [&](const Value& r) {
        loaded = true;
        EXPECT_EQ(r, Value("A package made with a standard zip tool."));
    };
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    auto rich = ResManager::getDisplayObjectFactory("fixtures.rich");
    ASSERT_TRUE(rich);
    // The picture is given the member's name.
    EXPECT_EQ(rich->Image->Name, "rich");
    EXPECT_TRUE(ResManager::getDisplayObjectFactory("fixtures.pics.rich"));
    EXPECT_TRUE(ResManager::getDisplayObjectFactory("fixtures.pics.plain"));
    EXPECT_EQ(ResManager::getResource("fixtures.strings.title"), Value("Kiwabi"));
    EXPECT_EQ(log.errors(), 0);
    // There is no fixture here to do it, and the libraries would otherwise stay loaded for the
    // tests that follow.
    ResManager::reset();
}
