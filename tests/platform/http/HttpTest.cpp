// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/http/Http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "LoopbackServer.h"
#include "platform/Loop.h"
#include "platform/http/HttpLoader.h"

using platform::Http;
using platform::HttpLoader;
using platform::HttpRequest;
using platform::HttpResult;
using platform::Loop;
using testing_http::LoopbackServer;
using testing_http::pumpUntil;

namespace {

// Runs an asynchronous HTTP client, and the event-dispatching loader built on it, against servers
// on the loopback interface. Requests are started on the test's thread and their completions are
// posted to a loop, so a result appears only once the test pumps or steps that loop. Server
// handlers run on other threads, so whatever they share with a test is atomic or guarded by a
// mutex.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { Loop::main().setHeadless(true); }

    // One request through a client of our own that posts to the main loop.
    HttpResult fetch(HttpRequest request) {
        std::optional<HttpResult> got;
        client.start(std::move(request), [&](HttpResult r) { got = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
        // A timeout above only records a failure and execution goes on, so an empty optional is
        // replaced by a default result instead of being dereferenced.
        return got.value_or(HttpResult{});
    }

    // Completions are only queued here; they run later, on whichever thread pumps the main loop.
    Http client{[](std::function<void()> f) { Loop::main().post(std::move(f)); }};
};

std::string text(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

} // namespace

TEST_F(HttpTest, GetAnswersTheBodyOnTheEventThread) {
    std::atomic<bool> served{false};
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/hello", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi there", "text/plain");
            served = true;
        });
    });
    std::optional<HttpResult> got;
    std::thread::id where;
    HttpRequest r;
    r.url = server.url("/hello");
    client.start(r, [&](HttpResult res) {
        got = std::move(res);
        where = std::this_thread::get_id();
    });
    // The answer waits for the loop: nothing is reported from the client's own thread.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Sleeps instead of calling pumpUntil, because pumping would deliver the completion and defeat
    // the check that nothing is reported yet.
    while (!served && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(served);
    // The flag is set inside the handler, before the response goes out, so this pause gives the
    // client time to receive the answer and post its completion.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(got);
    // A request stays pending until its completion has been delivered, not merely until the server
    // has answered.
    EXPECT_EQ(client.pending(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_TRUE(got->ok);
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(text(got->body), "hi there");
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(HttpTest, PostsFormVariablesAndRawBodiesWithTheirContentTypes) {
    std::mutex m;
    std::string seenType, seenBody;
    LoopbackServer server([&](httplib::Server& s) {
        s.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m);
            seenType = req.get_header_value("Content-Type");
            seenBody = req.body;
            // The explicit length matters: built from the literal alone, the string would end at
            // its leading zero byte and be empty.
            res.set_content(std::string("\x00\x02\xff", 3), "application/octet-stream");
        });
    });

    HttpRequest form;
    form.url = server.url("/echo");
    form.method = "POST";
    // A space becomes %20 rather than a plus sign, & and = inside a value are escaped so they
    // cannot pass for separators, and the two UTF-8 bytes of the accented letter are escaped one
    // by one, while ~ stays as it is.
    std::string encoded = HttpRequest::formEncode({{"name", "a b&c=d"}, {"n", "1"}, {"u", "\xc3\xa9~"}});
    EXPECT_EQ(encoded, "name=a%20b%26c%3Dd&n=1&u=%C3%A9~");
    form.body.assign(encoded.begin(), encoded.end());
    // This request sets no content type, so the form type checked below is the client's default
    // for a POST.
    HttpResult r = fetch(form);
    ASSERT_TRUE(r.ok) << r.error;
    {
        // The lock must be released before the next fetch: the handler takes the same mutex, and
        // fetch would wait for an answer that could not be given.
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
        EXPECT_EQ(seenBody, encoded);
    }

    HttpRequest raw;
    raw.url = server.url("/echo");
    raw.method = "POST";
    raw.contentType = "application/zuvo-message";
    raw.body = {0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00};
    r = fetch(raw);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, (std::vector<std::uint8_t>{0x00, 0x02, 0xff})); // bytes, zeros included
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(seenType, "application/zuvo-message");
        EXPECT_EQ(seenBody, std::string("\x00\x01\x00\x05\x00\x00\x00", 7));
    }

    // An empty body is sent as an empty body (never read from anywhere else).
    HttpRequest empty;
    empty.url = server.url("/echo");
    empty.method = "POST";
    empty.contentType = "text/plain";
    r = fetch(empty);
    ASSERT_TRUE(r.ok) << r.error;
    std::lock_guard<std::mutex> lock(m);
    // The previous request left seven bytes in this string, so finding it empty shows that the
    // handler ran again and received nothing.
    EXPECT_EQ(seenBody, "");
}

TEST_F(HttpTest, FailuresAreErrorsNotAnswers) {
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("oops", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "text/plain");
        });
    });
    struct Case {
        const char* what;
        std::string url;
        std::size_t maxAnswer;
        // Stays 0 when no HTTP answer was obtained, as with a closed port or a scheme that is
        // turned down.
        int status;
        bool refused;
    };
    // The limit of 1u << 20 is 1048576 bytes, well above the small answers. Only the /big case
    // exceeds its limit, 5000 bytes against 1000, and it still reports status 200 although the
    // request fails.
    const Case cases[] = {
        {"HTTP 500", server.url("/broken"), 1u << 20, 500, false},
        {"HTTP 404", server.url("/missing"), 1u << 20, 404, false},
        {"connection refused", "http://127.0.0.1:" + std::to_string(testing_http::closedPort()) + "/x", 1u << 20, 0,
         false},
        {"answer over the limit", server.url("/big"), 1000, 200, false},
        {"a scheme the client may not use", "file:///etc/hostname", 1u << 20, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest r;
        r.url = c.url;
        r.maxAnswerBytes = c.maxAnswer;
        HttpResult res = fetch(r);
        EXPECT_FALSE(res.ok);
        EXPECT_FALSE(res.error.empty());
        // Holds even for /broken, where the server did send "oops": a failed request exposes no
        // body.
        EXPECT_TRUE(res.body.empty());
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.refused, c.refused);
    }
}

TEST_F(HttpTest, LoaderDispatchesOneEventPerRequest) {
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
        s.Get("/fail", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    });
    HttpLoader loader(client);
    std::vector<std::string> events;
    std::string errorText;
    int errorID = -1;
    auto listen = [&](platform::Event& e) {
        events.push_back(e.type());
        // The cast gives null for an event that is not an ErrorEvent, which leaves the text and ID
        // as they were.
        if (auto* err = dynamic_cast<platform::ErrorEvent*>(&e)) {
            errorText = err->text;
            errorID = err->errorID;
        }
    };
    loader.addEventListener(HttpLoader::COMPLETE, listen);
    loader.addEventListener(HttpLoader::IO_ERROR, listen);
    loader.addEventListener(HttpLoader::SECURITY_ERROR, listen);

    HttpRequest r;
    r.url = server.url("/ok");
    loader.load(r);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"complete"});
    EXPECT_EQ(text(loader.data), "fine");
    EXPECT_EQ(loader.status, 200);

    // The wait below ends as soon as the list is non-empty, so a leftover event would end it
    // before the new load had reported.
    events.clear();
    r.url = server.url("/fail");
    loader.load(r);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"ioError"});
    // For an HTTP failure the error ID is the status code.
    EXPECT_EQ(errorID, 503);
    EXPECT_NE(errorText.find(server.url("/fail")), std::string::npos) << errorText;
    EXPECT_TRUE(loader.data.empty());

    events.clear();
    r.url = "ftp://127.0.0.1/x";
    loader.load(r);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"securityError"});
    // pumpUntil stops at the first event, so the loop is pumped a little longer to let a surplus
    // second one show up.
    testing_http::pumpFor(0.2);
    EXPECT_EQ(events.size(), 1u);
}

// A request in flight never holds up the loop, and one that is cancelled or closed is never
// reported, even when its answer comes afterwards.
TEST_F(HttpTest, FramesRunWhileTheServerWaitsAndCancelledRequestsStaySilent) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> arrived{0};
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
            arrived++;
            std::unique_lock<std::mutex> lock(m);
            // The predicate covers spurious wakeups as well as a handler that gets here after
            // release was set.
            cv.wait(lock, [&] { return release; });
            res.set_content("late", "text/plain");
        });
    });
    int frames = 0;
    platform::Listener onFrame = [&](platform::Event&) { frames++; };
    Loop::main().addEventListener(Loop::ENTER_FRAME, onFrame);

    std::optional<HttpResult> got;
    bool cancelledReported = false;
    HttpRequest r;
    r.url = server.url("/slow");
    client.start(r, [&](HttpResult res) { got = std::move(res); });
    int cancelled = client.start(r, [&](HttpResult) { cancelledReported = true; });
    HttpLoader closedLoader(client);
    bool closedReported = false;
    closedLoader.addEventListener(HttpLoader::COMPLETE, [&](platform::Event&) { closedReported = true; });
    closedLoader.load(r);

    // All three requests must be inside the handler first, so that cancel and close act on
    // transfers truly in flight.
    ASSERT_TRUE(pumpUntil([&] { return arrived.load() == 3; }));
    client.cancel(cancelled);
    closedLoader.close();
    // The handlers are still blocked and release is set only further down, so a frame that waited
    // for transfers could not finish here.
    Loop::main().stepFrames(30);
    EXPECT_EQ(frames, 30);
    EXPECT_FALSE(got);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(text(got->body), "late");
    // The two silenced answers may arrive after the first one, so keep pumping long enough for a
    // wrong report to surface.
    testing_http::pumpFor(0.3);
    EXPECT_FALSE(cancelledReported);
    EXPECT_FALSE(closedReported);
    EXPECT_EQ(client.pending(), 0u);
    // The listener captures a local by reference and the main loop outlives this test, so it has
    // to be taken off before returning.
    Loop::main().removeEventListener(Loop::ENTER_FRAME, onFrame);
}

TEST_F(HttpTest, AStoppedClientFailsRequestsAtOnce) {
    Http stopped([](std::function<void()> f) { Loop::main().post(std::move(f)); });
    stopped.shutdown();
    std::optional<HttpResult> got;
    HttpRequest r;
    r.url = "http://127.0.0.1:1/";
    stopped.start(r, [&](HttpResult res) { got = std::move(res); });
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->ok);
}

// Counted on a loop, a transfer is its background work: a headless frame waits for the answer
// (here one the server takes a while to give) and runs its completion in that same frame.
TEST(HttpCounted, AHeadlessFrameWaitsForTheAnswer) {
    Loop loop;
    loop.setHeadless(true);
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
            // The delay keeps the answer from being ready when the frame begins, so a frame that
            // did not wait would end without a result.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            res.set_content("late", "text/plain");
        });
    });
    // Passing the loop as second argument makes transfers count as its work; the fixture's client
    // passes none, which is why frames run past its requests. Declared after the loop, the client
    // is destroyed before it.
    Http client([&loop](std::function<void()> f) { loop.post(std::move(f)); }, &loop);
    std::optional<HttpResult> got;
    HttpRequest r;
    r.url = server.url("/slow");
    client.start(r, [&](HttpResult res) { got = std::move(res); });
    // A single step with no pumping afterwards: both the wait and the completion have to happen
    // within this frame.
    loop.stepFrames(1);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok) << got->error;
    EXPECT_EQ(text(got->body), "late");
    client.shutdown();
    EXPECT_TRUE(loop.settle(1000)) << "nothing is left counted";
    loop.setHeadless(false);
}
