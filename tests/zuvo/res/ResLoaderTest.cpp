// SPDX-License-Identifier: GPL-3.0-or-later
// The resource loader against an HTTP server on loopback: kinds, groups, the download
// limit and its queue, bytes loaded, cache busting and guarded notifications.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "LoopbackServer.h"
#include "LogCapture.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/audio/Sound.h"
#include "platform/codec/Png.h"
#include "zuvo/app/AppBase.h"
#include "zuvo/res/ResLoader.h"
#include "zuvo/res/ResPackage.h"

using namespace zuvo;
using platform::Loop;
using testing_http::LoopbackServer;
using testing_http::pumpFor;
using testing_http::pumpUntil;

namespace {

// Runs ResLoader against a loopback HTTP server and checks what it reports for a group of
// requests. The download tests request resources first, then close the group with setNotifyGroup,
// which names it and attaches the notifications, and pump the main loop until the fully-loaded one
// arrives. Server handlers run on other threads, while results come back through the main loop, so
// the loader's counters stay put between pumps. The last test makes no download and looks at the
// URLs the loader builds.
class ResLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { Loop::main().setHeadless(true); }
    // Finished work is posted to the main loop, so the loader's notifications run on the test's
    // own thread while it pumps, and Record needs no lock.
    platform::Http client{[](std::function<void()> f) { Loop::main().post(std::move(f)); }};
};

// What one group reported, in order.
struct Record {
    std::vector<std::string> Events;
    std::map<std::string, Value> Resources;
    std::map<std::string, int> Kinds;
    // A count rather than a flag, so that a second fully-loaded notification for the same group
    // would show.
    int Fully = 0;
    bool Failed = false;

    // Turns the loads requested so far into one group called name. The callbacks hold this, so the
    // record has to stay where it is until the group has finished.
    void close(ResLoader& loader, const std::string& name) {
        loader.setNotifyGroup(
            name,
            [this](const std::string& g, bool failed) {
                Events.push_back("fully " + g);
                ++Fully;
                Failed = failed;
            },
            [this](const std::string& g, const std::string& id, int kind, const Value& v) {
                Events.push_back("loaded " + id);
                Resources[id] = v;
                Kinds[id] = kind;
            },
            [this](const std::string& g, const std::string& id, const std::string& message) {
                Events.push_back("error " + id);
            });
    }
};

// A value of another kind becomes a marker, so the comparison fails with a readable difference and
// asText is not called on it.
std::string text(const Value& v) {
    return v.isText() ? v.asText() : "<not text>";
}

} // namespace

// Holds replies back on the server, so the test decides which download ends and when.
TEST_F(ResLoaderTest, TheLimitQueuesDownloadsInRequestOrder) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> arrivals;
    std::set<std::string> released;
    LoopbackServer server([&](httplib::Server& s) {
        s.Get(R"(/f(\d))", [&](const httplib::Request& req, httplib::Response& res) {
            std::string n = req.matches[1];
            std::unique_lock<std::mutex> lock(m);
            // Noted before the wait, so arrivals counts the requests that have started, not those
            // answered.
            arrivals.push_back(n);
            // The ten seconds bound the wait: a test that stops early does not leave a handler
            // blocked for good.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return released.count(n) > 0; });
            res.set_content("file " + n, "text/plain");
        });
    });
    // Takes the lock because the handlers append to arrivals on the server's threads.
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return arrivals.size();
    };
    auto release = [&](const std::string& n) {
        std::lock_guard<std::mutex> lock(m);
        released.insert(n);
        // Wakes every waiting handler, since they share one condition variable; those whose number
        // is not yet released go back to waiting.
        cv.notify_all();
    };

    ResLoader loader(server.url(""), false, client);
    // Set before the first load, so f1 and f2 start and f3 to f5 wait in the queue.
    loader.MaxConcurrentDownloads = 2;
    for (int i = 1; i <= 5; ++i) loader.loadText("f" + std::to_string(i), "r" + std::to_string(i));
    Record rec;
    rec.close(loader, "five");
    EXPECT_EQ(loader.running(), 2);
    EXPECT_EQ(loader.queued(), 3u);
    ASSERT_TRUE(pumpUntil([&] { return count() == 2; }));
    // Reaching two does not show that the limit holds, so a third request gets a little more time
    // to turn up.
    pumpFor(0.2);
    EXPECT_EQ(count(), 2u) << "no more than two at once";

    release("1");
    // The third request can start only once the first download has given up its place, so r1 has
    // been reported by the time f3 arrives.
    ASSERT_TRUE(pumpUntil([&] { return count() == 3; }));
    EXPECT_EQ(rec.Events, std::vector<std::string>{"loaded r1"});
    EXPECT_EQ(loader.getBytesLoaded("five"), 6); // "file 1"
    EXPECT_EQ(loader.running(), 2);
    // whichever download ends, the next one started is the next requested
    release("3");
    // Download 3 ends before 2, yet 4 is the next to start; ending 2 then starts 5. The order of
    // the queue counts, not the order of completion.
    ASSERT_TRUE(pumpUntil([&] { return count() == 4; }));
    release("2");
    ASSERT_TRUE(pumpUntil([&] { return count() == 5; }));
    EXPECT_EQ(loader.queued(), 0u);
    // Released out of order, 5 before 4, to show that the group waits for both.
    for (std::string n : {"5", "4"}) release(n);
    ASSERT_TRUE(pumpUntil([&] { return rec.Fully == 1; }));
    // the first two start together and may reach the server either way round
    std::sort(arrivals.begin(), arrivals.begin() + 2);
    // Read without the lock: all five handlers have already made their entry.
    EXPECT_EQ(arrivals, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(rec.Failed);
    EXPECT_EQ(rec.Resources.size(), 5u);
    EXPECT_EQ(text(rec.Resources["r4"]), "file 4");
    EXPECT_EQ(rec.Kinds["r4"], ResLoader::TEXT);
    EXPECT_EQ(rec.Events.back(), "fully five");
    EXPECT_EQ(loader.running(), 0);
    EXPECT_TRUE(loader.PendingGroups.empty());
    EXPECT_EQ(loader.getBytesLoaded("five"), 0) << "a finished group is not pending";
}

// The limit may change at any time: raised, the queued downloads start at once.
TEST_F(ResLoaderTest, RaisingTheLimitStartsTheQueuedDownloads) {
    // Replies are not held back here. The counts below hold still because a finished download
    // reaches the loader through the main loop, which is not pumped until the end.
    LoopbackServer server([&](httplib::Server& s) {
        s.Get(R"(/f(\d))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("file " + std::string(req.matches[1]), "text/plain");
        });
    });
    ResLoader loader(server.url(""), false, client);
    loader.setMaxConcurrentDownloads(1);
    for (int i = 1; i <= 4; ++i) loader.loadText("f" + std::to_string(i), "r" + std::to_string(i));
    Record rec;
    rec.close(loader, "four");
    EXPECT_EQ(loader.running(), 1);
    EXPECT_EQ(loader.queued(), 3u);
    loader.setMaxConcurrentDownloads(3);
    // Checked straight after the setter: going from 1 to 3 starts two of the three queued
    // downloads within the call.
    EXPECT_EQ(loader.running(), 3);
    EXPECT_EQ(loader.queued(), 1u);
    loader.setMaxConcurrentDownloads(-5); // below 0: no limit
    EXPECT_EQ(loader.MaxConcurrentDownloads, 0);
    EXPECT_EQ(loader.running(), 4);
    EXPECT_EQ(loader.queued(), 0u);
    ASSERT_TRUE(pumpUntil([&] { return rec.Fully == 1; }));
    EXPECT_EQ(rec.Resources.size(), 4u);
}

TEST_F(ResLoaderTest, AGroupWithOneFailureStillFinishesFlagged) {
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("A", "text/plain"); });
        s.Get("/c", [](const httplib::Request&, httplib::Response& res) { res.set_content("C", "text/plain"); });
    });
    LogCapture log;
    ResLoader loader(server.url("/"), false, client);
    loader.loadText("a");
    // There is no route for this path, so the server answers with an error status. With no second
    // argument the path also serves as the id.
    loader.loadText("missing");
    loader.loadText("c");
    Record rec;
    rec.close(loader, "three");
    ASSERT_TRUE(pumpUntil([&] { return rec.Fully == 1; }));
    // Pumps on after the end to catch a second fully-loaded notification.
    pumpFor(0.1);
    EXPECT_EQ(rec.Fully, 1);
    EXPECT_TRUE(rec.Failed);
    EXPECT_EQ(std::count(rec.Events.begin(), rec.Events.end(), "error missing"), 1);
    // Two loaded, one error and one fully.
    EXPECT_EQ(rec.Events.size(), 4u);
    EXPECT_EQ(rec.Events.back(), "fully three");
    EXPECT_EQ(text(rec.Resources["a"]), "A");
    EXPECT_EQ(log.count(2, "Error loading missing from " + server.url("/missing") + ": ioError : "), 1);
    EXPECT_EQ(log.count(0, "Resource loaded: a"), 1);
}

// With nothing requested there is nothing to wait for: the notification comes from inside
// setNotifyGroup, without pumping, and the group counts as succeeded.
TEST_F(ResLoaderTest, AnEmptyGroupNotifiesAtOnce) {
    ResLoader loader("", false, client);
    std::vector<std::string> got;
    loader.setNotifyGroup("empty",
                          [&](const std::string& g, bool failed) { got.push_back(g + (failed ? " failed" : " ok")); });
    EXPECT_EQ(got, std::vector<std::string>{"empty ok"});
    EXPECT_TRUE(loader.PendingGroups.empty());
}

TEST_F(ResLoaderTest, EveryKindIsDecoded) {
    platform::Bitmap pic(3, 2, true, 0xFF336699);
    auto png = platform::codec::Png::encode(pic);
    ASSERT_TRUE(png);
    auto ogg = platform::Files::readBytes(std::string(KIWABI_SOURCE_DIR) + "/assets/sounds/click.ogg");
    ASSERT_TRUE(ogg);
    // The process id keeps test runs going on side by side out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("reskinds" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(ResPackage::writeFile((dir / "p.zip").string(), {{"hello.txt", {'h', 'i'}}}));
    auto zip = platform::Files::readBytes((dir / "p.zip").string());
    ASSERT_TRUE(zip);
    std::ofstream(dir / "local.txt") << "from disk";
    // The handlers refer to these strings, so they are declared before the server and outlive it.
    std::string pngBody(png->begin(), png->end()), oggBody(ogg->begin(), ogg->end()), zipBody(zip->begin(), zip->end());
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/pic.png",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(pngBody, "image/png"); });
        // The download itself succeeds; the body is no picture, so the failure comes from decoding
        // and is logged as DecodeError, not ioError.
        s.Get("/bad.png",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content("nope", "image/png"); });
        s.Get("/s.ogg",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(oggBody, "audio/ogg"); });
        s.Get("/p.zip",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(zipBody, "application/zip"); });
        s.Get("/d.bin", [&](const httplib::Request&, httplib::Response& res) {
            // The length is given because the data begins with a zero byte, which would otherwise
            // end the string at once.
            res.set_content(std::string("\0\1\2", 3), "x/y");
        });
    });
    LogCapture log;
    ResLoader loader(server.url(""), false, client);
    loader.loadBitmap("pic.png", "pic");
    loader.loadBitmap("bad.png", "bad");
    loader.loadSound("s.ogg", "sound");
    loader.loadLibrary("p.zip", "lib");
    loader.loadData("d.bin", "data");
    Record rec;
    rec.close(loader, "kinds");
    ASSERT_TRUE(pumpUntil([&] { return rec.Fully == 1; }));
    EXPECT_TRUE(rec.Failed) << "the picture that does not decode";
    EXPECT_EQ(std::count(rec.Events.begin(), rec.Events.end(), "error bad"), 1);
    EXPECT_EQ(log.count(2, "Error loading bad from " + server.url("/bad.png") + ": DecodeError : "), 1);

    auto bmp = rec.Resources["pic"].objectAs<platform::Bitmap>();
    ASSERT_TRUE(bmp);
    EXPECT_EQ(rec.Kinds["pic"], ResLoader::BITMAP);
    EXPECT_EQ(bmp->width(), 3);
    // The last pixel of the 3 by 2 picture, so both rows and all columns must have survived.
    EXPECT_EQ(bmp->getPixel(2, 1), 0xFF336699u);
    auto snd = rec.Resources["sound"].objectAs<platform::audio::Sound>();
    ASSERT_TRUE(snd);
    EXPECT_GT(snd->frames(), 100u);
    auto pkg = rec.Resources["lib"].objectAs<ResPackage>();
    ASSERT_TRUE(pkg);
    ASSERT_EQ(pkg->Members.size(), 1u);
    // The member was written as hello.txt; its name loses the type suffix.
    EXPECT_EQ(pkg->Members[0].Name, "hello");
    EXPECT_EQ(rec.Kinds["lib"], ResLoader::LIBRARY);
    EXPECT_EQ(rec.Resources["data"].asBytes(), (Bytes{0, 1, 2}));

    // files, through a base of the file scheme
    ResLoader disk("file://" + dir.string(), false, client);
    // The general form, with the kind passed as an argument; the next line uses the shorthand for
    // text.
    disk.loadResource(ResLoader::TEXT, "local.txt", "local");
    disk.loadText("absent.txt");
    Record onDisk;
    onDisk.close(disk, "disk");
    ASSERT_TRUE(pumpUntil([&] { return onDisk.Fully == 1; }));
    EXPECT_EQ(text(onDisk.Resources["local"]), "from disk");
    EXPECT_TRUE(onDisk.Failed);
    EXPECT_EQ(std::count(onDisk.Events.begin(), onDisk.Events.end(), "error absent.txt"), 1);
    std::filesystem::remove_all(dir);
}

// A throwing callback must not keep the group from finishing: one file loads, the other fails, and
// both notifications throw.
TEST_F(ResLoaderTest, NotificationsThatThrowAreLoggedAndTheGroupGoesOn) {
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("A", "text/plain"); });
    });
    LogCapture log;
    ResLoader loader(server.url(""), false, client);
    loader.loadText("a");
    loader.loadText("gone");
    int fully = 0;
    loader.setNotifyGroup(
        "g", [&](const std::string&, bool) { ++fully; },
        [](const std::string&, const std::string&, int, const Value&) { throw std::runtime_error("loaded boom"); },
        [](const std::string&, const std::string&, const std::string&) { throw std::runtime_error("error boom"); });
    ASSERT_TRUE(pumpUntil([&] { return fully == 1; }));
    // One from the loaded notification and one from the error notification.
    EXPECT_EQ(log.count(2, "Exception in res notify: "), 2);
    // a fully-loaded notification that throws is caught as well
    loader.setNotifyGroup("empty", [](const std::string&, bool) { throw std::runtime_error("fully boom"); });
    // No pumping is needed, as an empty group is notified inside the call; the count includes the
    // two from before.
    EXPECT_EQ(log.count(2, "Exception in res notify: "), 3);
}

TEST_F(ResLoaderTest, CacheBustingExceptOnLocalhost) {
    // ServerHost is shared by the whole process, so it is kept here and put back at the end.
    std::string host = AppBase::ServerHost;
    ResLoader loader("http://example.org/res", true, client);
    EXPECT_EQ(loader.BaseURL, "http://example.org/res/");
    AppBase::ServerHost = "example.org";
    // A number of one to five digits follows a question mark, or an ampersand when the address
    // already has a query, as in the next check.
    EXPECT_TRUE(std::regex_match(loader.urlFor("a.txt"), std::regex(R"(http://example\.org/res/a\.txt\?\d{1,5})")));
    EXPECT_TRUE(std::regex_match(loader.urlFor("a.txt?v=2"), std::regex(R"(.*/a\.txt\?v=2&\d{1,5})")));
    ResLoader files("", true, client);
    // A full file address is left as it is, even with cache busting on.
    EXPECT_EQ(files.urlFor("file:///tmp/x.txt"), "file:///tmp/x.txt");
    AppBase::ServerHost = "localhost";
    // ServerHost decides, not the host in the address: this one still points to example.org and
    // gets no number.
    EXPECT_EQ(loader.urlFor("a.txt"), "http://example.org/res/a.txt");
    loader.CacheBusting = false;
    AppBase::ServerHost = "example.org";
    EXPECT_EQ(loader.urlFor("a.txt"), "http://example.org/res/a.txt");
    AppBase::ServerHost = host;
}
