// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/messages/RestHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "LoopbackServer.h"
#include "HexBytes.h"
#include "kiwabi/messages/Config.h"
#include "kiwabi/messages/GetConfig.h"
#include "platform/Clock.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"

using kiwabi::Config;
using kiwabi::GetConfig;
using platform::Loop;
using testing_hex::bytes;
using testing_http::LoopbackServer;
using testing_http::pumpFor;
using testing_http::pumpUntil;
using zuvo::RestHelper;
using zuvo::TimeoutLoader;
using zuvo::Value;
using zuvo::ZuvoMessage;

namespace {

// Every report a callback received.
struct Reports {
    // One call of the callback. A null error means the request went through; the result may still
    // be none then, when the answer is a message the app does not decode.
    struct Report {
        Value result;
        std::shared_ptr<platform::ErrorEvent> error;
    };
    // Filled by the callback and read by the tests without a lock, so reports have to arrive on
    // the thread that pumps the loop.
    std::vector<Report> got;
    // The returned callback keeps a pointer to this object, so a Reports has to outlive every
    // request that may still report to it.
    zuvo::RestCallback callback() {
        return zuvo::RestCallback([this](const Value& r, const std::shared_ptr<platform::ErrorEvent>& e) {
            got.push_back({r, e});
        });
    }
    bool any() const { return !got.empty(); }
};

// Built from the iterator range and not from a C string, because the answers contain zero bytes
// that would otherwise end the text early.
std::string str(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// A server whose handlers wait until released, so that a request stays unanswered for as long
// as a test needs; the destructor releases them before the server stops.
struct HeldServer {
    // Guards released; the handlers run on the server's side while the test changes the flag.
    std::mutex m;
    std::condition_variable cv;
    // Goes from false to true once and stays there, so a request that comes in after the release
    // is answered without waiting.
    bool released = false;
    // Counted before the handler starts to wait. A test that sees 1 knows that its request has
    // reached the server and is being held.
    std::atomic<int> arrived{0};
    std::string answer;
    // Declared after the members its handler uses, because members are constructed in this order
    // and a request may come in as soon as the server runs.
    LoopbackServer server{[this](httplib::Server& s) {
        s.Post("/held", [this](const httplib::Request&, httplib::Response& res) {
            arrived++;
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [this] { return released; });
            res.set_content(answer, RestHelper::MESSAGE_CONTENT_TYPE);
        });
    }};
    void release() {
        {
            // The flag changes under the mutex so that no handler can find it false and then fall
            // asleep after the notification has already passed.
            std::lock_guard<std::mutex> lock(m);
            released = true;
        }
        cv.notify_all();
    }
    ~HeldServer() {
        // A test may have released the handlers already; doing it again only sets the same flag
        // and wakes nobody.
        release();
        server.stop();
    }
};

class RestHelperTest : public ::testing::Test {
protected:
    void SetUp() override { Loop::main().setHeadless(true); }
    // PendingCalls is shared by all tests of the process, so each one has to leave it empty or a
    // later check would see a foreign loader. The locals of the test body are gone by now, which
    // is why the tests wait for their reports before they return.
    void TearDown() override {
        EXPECT_TRUE(pumpUntil([] { return RestHelper::PendingCalls.empty(); }));
    }
};

} // namespace

TEST_F(RestHelperTest, MessageRequestsCarryTypeAndBodyAndDecodeTheAnswer) {
    // The handler and the test both use these strings, so each access goes through m. They stand
    // before the server, whose handler captures them by reference.
    std::mutex m;
    std::string seenType, seenBody, answer;
    LoopbackServer server([&](httplib::Server& s) {
        s.Post("/quilly/getConfig", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m);
            seenType = req.get_header_value("Content-Type");
            seenBody = req.body;
            res.set_content(answer, "application/zuvo-message");
        });
    });
    // text is the expected toString of the decoded Config and is null where config is false, since
    // no message is expected there.
    struct Case {
        const char* what;
        const char* answer;
        bool config;
        const char* text;
    };
    // An answer is a two-byte type, then a body whose two-byte length counts itself. In the first
    // case 00 13 is 19: 2 for the length, 1 flag for the id, 12 id bytes and 4 for the number, 00
    // 36 EE 80 = 3600000. In the second 00 0A is 10, of which the known fields use 7; the three EE
    // bytes are skipped.
    const Case cases[] = {
        {"a Config with a PlayerID", "00 02 00 13 01 00 01 02 03 04 05 06 07 08 09 0A 0B 00 36 EE 80", true,
         "Config{PlayerID:000102030405060708090a0b, RefreshPeriod:3600000}"},
        {"a Config with fields after the known ones", "00 02 00 0A 00 00 00 00 05 EE EE EE", true,
         "Config{PlayerID:null, RefreshPeriod:5}"},
        {"a GetConfig, which the app never receives", "00 01 00 05 00 00 00", false, nullptr},
        {"a type nobody knows", "00 03 00 07 00 00 00 00 05", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(m);
            answer = str(bytes(c.answer));
        }
        Reports reports;
        GetConfig request(std::nullopt, std::string("freepaid"), std::string("1.0.2 r514"));
        auto loader = RestHelper::message(server.url("/quilly/getConfig"), request, reports.callback());
        // The loop has not been pumped since the call, so the loader has to be waiting here; it
        // leaves the set by the time the report is seen.
        EXPECT_EQ(RestHelper::PendingCalls.count(loader), 1u);
        ASSERT_TRUE(pumpUntil([&] { return reports.any(); }));
        EXPECT_EQ(RestHelper::PendingCalls.count(loader), 0u);
        {
            std::lock_guard<std::mutex> lock(m);
            // The length 00 1B is 27: 2 for itself, 1 for the absent PlayerID, 1 + 2 + 8 for
            // "freepaid" and 1 + 2 + 10 for the version, each text having a presence flag and a
            // two-byte count.
            EXPECT_EQ(seenType, "application/zuvo-message");
            // 00 01, then the body: 17 + 10 bytes, no PlayerID, "freepaid", the version.
            EXPECT_EQ(testing_hex::hex(std::vector<std::uint8_t>(seenBody.begin(), seenBody.end())),
                      "00 01 00 1B 00 01 00 08 66 72 65 65 70 61 69 64 01 00 0A 31 2E 30 2E 32 20 72 35 31 34");
        }
        ASSERT_EQ(reports.got.size(), 1u);
        // A message type that the app does not decode is no failure: the error stays null and only
        // the result is none.
        EXPECT_FALSE(reports.got[0].error);
        auto message = ZuvoMessage::fromValue(reports.got[0].result);
        if (c.config) {
            auto config = std::dynamic_pointer_cast<Config>(message);
            ASSERT_TRUE(config);
            EXPECT_EQ(config->toString(), c.text);
        } else {
            EXPECT_TRUE(reports.got[0].result.isNone());
        }
    }
}

// Any bytes as an answer: a decoded message, (none, none), or an I/O error, once, and nothing
// escapes as an exception.
TEST_F(RestHelperTest, AnswersThatDoNotHoldTheirMessageAreErrors) {
    std::mutex m;
    std::string answer;
    int status = 200;
    LoopbackServer server([&](httplib::Server& s) {
        s.Post("/m", [&](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m);
            res.status = status;
            res.set_content(answer, "application/zuvo-message");
        });
    });
    struct Case {
        const char* what;
        const char* answer;
        int status;
    };
    // In the fifth case the length says 19 but 18 bytes are there, so the last number lacks a
    // byte. In the sixth all the bytes are there, but the length 5 leaves no room for the 12-byte
    // id that the flag announces, so the body's end has to stop the reader and not the buffer's.
    // The last body is sound (2 + 1 + 4 = 7) and fails by its status alone.
    const Case cases[] = {
        {"an empty body", "", 200},
        {"half a type", "00", 200},
        {"a type and no body", "00 02", 200},
        {"a body length past the end", "00 02 00 13 01 00 01", 200},
        {"a PlayerID cut short", "00 02 00 13 01 00 01 02 03 04 05 06 07 08 09 0A 0B 00 36 EE", 200},
        {"a field running past its body's length", "00 02 00 05 01 00 01 02 03 04 05 06 07 08 09 0A 0B 00 00 00 00",
         200},
        {"a server error with a good body", "00 02 00 07 00 00 00 00 05", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(m);
            answer = str(bytes(c.answer));
            status = c.status;
        }
        Reports reports;
        RestHelper::message(server.url("/m"), GetConfig(), reports.callback());
        ASSERT_TRUE(pumpUntil([&] { return reports.any(); }));
        ASSERT_EQ(reports.got.size(), 1u);
        EXPECT_TRUE(reports.got[0].result.isNone());
        ASSERT_TRUE(reports.got[0].error);
        EXPECT_EQ(reports.got[0].error->type(), "ioError");
    }
}

TEST_F(RestHelperTest, ASilentServerGivesOneTimeOutAndItsLateAnswerIsDropped) {
    HeldServer held;
    // A complete Config, so that it would be reported as a result if the late answer were not
    // dropped.
    held.answer = str(bytes("00 02 00 07 00 00 00 00 05"));
    Reports reports;
    auto loader = RestHelper::message(held.server.url("/held"), GetConfig(), reports.callback(), 250);
    // The clock is moved by hand only once the request is held at the server, so the time-out is
    // certain to meet an unanswered request.
    ASSERT_TRUE(pumpUntil([&] { return held.arrived.load() == 1; }));
    // One short of the 250 passed above: nothing may be reported yet. The single step further down
    // reaches the limit exactly.
    platform::Clock::advance(249);
    Loop::main().runPending();
    EXPECT_FALSE(reports.any());
    EXPECT_EQ(RestHelper::PendingCalls.count(loader), 1u);
    platform::Clock::advance(1);
    Loop::main().runPending();
    ASSERT_EQ(reports.got.size(), 1u);
    EXPECT_TRUE(reports.got[0].result.isNone());
    ASSERT_TRUE(reports.got[0].error);
    EXPECT_EQ(reports.got[0].error->type(), "timeout");
    EXPECT_EQ(reports.got[0].error->text, "Network request timed out");
    // The time-out itself removes the loader; it does not stay until the server answers.
    EXPECT_EQ(RestHelper::PendingCalls.count(loader), 0u);

    // The answer comes after all; nobody hears of it, and later time-outs do not fire either.
    held.release();
    // Gives the released answer time to come in through the loop before the count is checked
    // again.
    pumpFor(0.3);
    platform::Clock::advance(10000);
    Loop::main().runPending();
    EXPECT_EQ(reports.got.size(), 1u);
}

TEST_F(RestHelperTest, TheDefaultTimeOutIsSixSeconds) {
    HeldServer held;
    // Destroyed before held, whose destructor lets the handler answer, so that late answer must
    // not reach this callback any more.
    Reports silent;
    RestHelper::post(held.server.url("/held"), {{"a", "1"}}, silent.callback());
    ASSERT_TRUE(pumpUntil([&] { return held.arrived.load() == 1; }));
    // No time-out is passed to post, so 5999 must stay silent and 5999 + 1 = 6000 must report.
    platform::Clock::advance(5999);
    Loop::main().runPending();
    EXPECT_FALSE(silent.any());
    platform::Clock::advance(1);
    Loop::main().runPending();
    ASSERT_EQ(silent.got.size(), 1u);
    EXPECT_EQ(silent.got[0].error->type(), "timeout");
}

TEST_F(RestHelperTest, GetAndPostHandOverTextBytesOrVariables) {
    std::mutex m;
    std::string seenType, seenBody;
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/vars", [](const httplib::Request&, httplib::Response& res) {
            // Covers the decoding rules for variables: + becomes a space, %26 becomes &, and a
            // name without = gets an empty text.
            res.set_content("name=a+b%26c&empty=&flag", "text/plain");
        });
        s.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m);
            seenType = req.get_header_value("Content-Type");
            seenBody = req.body;
            // The length is given because the text holds a zero byte; without it the body would
            // end after the x.
            res.set_content(std::string("x\0y", 3), "application/octet-stream");
        });
    });
    Reports text, binary, vars, form;
    RestHelper::get(server.url("/vars"), text.callback());
    RestHelper::get(server.url("/vars"), vars.callback(), TimeoutLoader::DataFormat::VARIABLES);
    RestHelper::post(server.url("/echo"), {{"who", "me & you"}, {"n", "1"}}, form.callback());
    ASSERT_TRUE(pumpUntil([&] { return text.any() && vars.any() && form.any(); }));
    // Sent only after the form post has been answered, so seenType and seenBody end up holding
    // this request and not the earlier one.
    RestHelper::post(server.url("/echo"), {}, binary.callback(), TimeoutLoader::DataFormat::BINARY);
    ASSERT_TRUE(pumpUntil([&] { return binary.any(); }));

    // The text format hands over the body as it came, with + and %26 left encoded.
    EXPECT_EQ(text.got[0].result, "name=a+b%26c&empty=&flag");
    EXPECT_EQ(form.got[0].result, std::string("x\0y", 3));
    EXPECT_EQ(binary.got[0].result, Value(zuvo::Bytes{'x', 0, 'y'}));
    auto dict = vars.got[0].result.asDict();
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->get("name"), "a b&c");
    EXPECT_EQ(dict->get("empty"), "");
    EXPECT_EQ(dict->get("flag"), "");
    for (Reports* r : {&text, &binary, &vars, &form}) {
        EXPECT_EQ(r->got.size(), 1u);
        EXPECT_FALSE(r->got[0].error);
    }
    std::lock_guard<std::mutex> lock(m);
    // These values belong to the last post, the one without variables: it still carries the form
    // type, with an empty body.
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seenBody, "");
}

TEST_F(RestHelperTest, ARefusedConnectionIsReportedAtOnce) {
    Reports reports;
    RestHelper::message("http://127.0.0.1:" + std::to_string(testing_http::closedPort()) + "/quilly/getConfig",
                        GetConfig(), reports.callback());
    // No time passes on the loop's clock: the report does not wait for the time-out.
    ASSERT_TRUE(pumpUntil([&] { return reports.any(); }));
    ASSERT_EQ(reports.got.size(), 1u);
    // The type tells a failed connection from a time-out, which would be "timeout".
    EXPECT_EQ(reports.got[0].error->type(), "ioError");
}

TEST_F(RestHelperTest, ARequestWithoutCallbackIsSentAndLeavesPendingCalls) {
    std::atomic<int> arrived{0};
    LoopbackServer server([&](httplib::Server& s) {
        s.Post("/fire", [&](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Content-Type") == "application/zuvo-message") arrived++;
            res.set_content("", "text/plain");
        });
    });
    auto loader = RestHelper::message(server.url("/fire"), GetConfig());
    // With nobody to report to, no time-out is started. The loader still stays in PendingCalls
    // until the request is over.
    EXPECT_FALSE(loader->Timeout.running());
    EXPECT_EQ(RestHelper::PendingCalls.count(loader), 1u);
    ASSERT_TRUE(pumpUntil([&] { return RestHelper::PendingCalls.empty(); }));
    EXPECT_EQ(arrived.load(), 1);
}

TEST_F(RestHelperTest, AThrowingCallbackIsLoggedAndReportedOnce) {
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    });
    int calls = 0;
    std::vector<std::string> logged;
    // The hook is global and captures a local by reference, so it is taken out again before the
    // test ends.
    zuvo::Console::LogHook = [&](int, const std::string& t) { logged.push_back(t); };
    RestHelper::get(server.url("/ok"),
                    zuvo::RestCallback([&](const Value&, const std::shared_ptr<platform::ErrorEvent>&) {
                        // Counted before the throw, so the wait below sees the call although the
                        // callback never returns normally.
                        calls++;
                        throw std::runtime_error("boom");
                    }));
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    // Goes past the default time-out of 6000, which would call the callback a second time if the
    // throw had left the timer running.
    platform::Clock::advance(7000);
    pumpFor(0.2);
    zuvo::Console::LogHook = nullptr;
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(logged.empty());
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the line open.
    EXPECT_EQ(logged[0].rfind("Exception in callback: ", 0), 0u) << logged[0];
}
