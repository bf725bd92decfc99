// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/settings/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>

#include "../../../tools/config-server/ConfigService.h"
#include "LoopbackServer.h"
#include "HexBytes.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/KeyValueStore.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"
#include "zuvo/messages/RestHelper.h"

namespace fs = std::filesystem;
using kiwabi::Config;
using kiwabi::Settings;
using platform::KeyValueStore;
using platform::Loop;
using platform::StoreValue;
using testing_http::LoopbackServer;
using testing_http::pumpFor;
using testing_http::pumpUntil;
using zuvo::RestHelper;

namespace {

// Exercises the settings life cycle end to end: the real development config handler runs on a
// loopback port, the store is a real file in a temporary folder, and time is a number the tests
// move by hand. Settings keeps its state in statics, so the fixture resets it to imitate a fresh
// run and again when a test ends. A typical test starts a server, calls start, pumps the main loop
// until RestHelper has no pending calls, and then compares three views: the Settings fields, the
// captured console log and the store file on disk. Later runs against the same folder show what
// survived.
constexpr double MINUTE = 60000;
// Its ten characters appear in the expected request bytes, after the two-byte length 00 0A, so
// changing this text means changing that expectation too.
const char* VERSION = "1.0.0 r514";

// The development server's own handler on a loopback port of its own.
struct ConfigServer {
    // Copies the options with quiet switched on, so a test's own options object is left as it was.
    explicit ConfigServer(configserver::Options o) : service(quiet(o)) {}
    ~ConfigServer() {
        // The order matters: a handler still sleeping out its delay would hold up the server's
        // shutdown, so the service is stopped first. A test may already have called service.stop
        // itself, so a second call has to be harmless.
        service.stop(); // wakes handlers waiting out a delay
        server.stop();
    }
    static configserver::Options quiet(configserver::Options o) {
        o.quiet = true;
        return o;
    }
    std::string url() const { return server.url(configserver::PATH); }
    int requests() { return service.seen().requests; }

    // Declared before the server because the server's set-up callback uses it. Members are built
    // in this order and destroyed in reverse, so the service outlives the server whose handlers
    // refer to it.
    configserver::Service service;
    LoopbackServer server{[this](httplib::Server& s) { service.install(s); }};
};

configserver::Options withPeriod(std::int32_t period) {
    configserver::Options o;
    o.refreshPeriod = period;
    return o;
}

// Fixture that gives each test its own folder, clock value and log. The log is never cleared
// during a test, so tests that loop over cases compare counts with an earlier count or with the
// case index.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Loop::main().setHeadless(true);
        std::random_device rd;
        // The random suffix keeps test processes running side by side from sharing a store file.
        dir = fs::temp_directory_path() / ("kiwabi-settings-" + std::to_string(rd()));
        fs::create_directories(dir);
        // The hook captures this fixture, so it must be removed before the fixture is destroyed;
        // TearDown does that. The severity argument is ignored and just the text is kept.
        zuvo::Console::LogHook = [this](int, const std::string& text) { log.push_back(text); };
    }
    void TearDown() override {
        // Calls still in flight would report back into settings that have been reset, so they are
        // drained first. EXPECT rather than ASSERT lets the clean-up below run even when the wait
        // fails.
        EXPECT_TRUE(pumpUntil([] { return RestHelper::PendingCalls.empty(); }));
        Settings::reset();
        zuvo::Console::LogHook = nullptr;
        fs::remove_all(dir);
    }

    // Starts the app's settings as a new run would, against `url`.
    void start(const std::string& url, const fs::path& folder = {}) {
        // Dropping the static state first is what makes this a new run; whatever Settings knows
        // afterwards came from the store file or from a server.
        Settings::reset();
        // The clock reads the fixture's field at each call, so a test that changes now moves the
        // time Settings sees without starting again. It is separate from platform::Clock, which
        // drives the request time-out.
        Settings::Now = [this] { return now; };
        Settings::setConfigUrl(url);
        Settings::init(VERSION, folder.empty() ? dir : folder);
    }
    void waitForAnswers() {
        // A failed ASSERT leaves only this helper, not the test that called it, so the calling
        // test goes on to its next check.
        ASSERT_TRUE(pumpUntil([] { return RestHelper::PendingCalls.empty(); }));
    }

    int logged(const std::string& prefix) const {
        int n = 0;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test that doesn't scan the rest.
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) n++;
        return n;
    }
    std::string lastLogged(const std::string& prefix) const {
        // Searches from the newest line backwards; an empty result means that no line had this
        // prefix.
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return *it;
        return {};
    }

    // What the store file holds on disk.
    StoreValue::Map onDisk(const fs::path& folder = {}) {
        auto text = platform::Files::readText((folder.empty() ? dir : folder) / "KiwabiSettings.store");
        // A store that doesn't exist yet reads as an empty map, whereas one that exists but fails
        // to parse is recorded as a test failure and then also gives an empty map.
        if (!text) return {};
        auto parsed = KeyValueStore::parse(*text);
        EXPECT_TRUE(parsed) << parsed.error();
        return parsed ? *parsed : StoreValue::Map{};
    }
    std::string storedConfig(const fs::path& folder = {}) {
        auto values = onDisk(folder);
        auto it = values.find("config");
        // Covers both a missing record and one that is not stored as bytes, so callers compare
        // plain text and need not check first.
        if (it == values.end() || !it->second.asBytes()) return "(none)";
        zuvo::ByteArray in(*it->second.asBytes());
        return Config::decode(in)->toString();
    }
    // Writes a store file as an earlier run would have left it.
    void writeStore(const StoreValue::Map& values, const fs::path& folder = {}) {
        // Goes through the real store class, so the file has the format Settings expects. Clearing
        // first leaves exactly the given values, and the flush puts them on disk before a later
        // start reads them.
        auto store = KeyValueStore::open(Settings::STORE_NAME, folder.empty() ? dir : folder);
        ASSERT_TRUE(store) << store.error();
        (*store)->clear();
        for (const auto& [k, v] : values) (*store)->set(k, v);
        ASSERT_TRUE((*store)->flush());
    }

    fs::path dir;
    // Milliseconds, like MINUTE. Time stands still unless a test changes this, which is why
    // LastUpdated can be compared for exact equality.
    double now = 1.7e12;
    std::vector<std::string> log;
};

// Wraps the encoded record as a bytes value, the same kind the first-run test finds under the
// config key.
StoreValue configBytes(const Config& c) {
    return StoreValue(c.toBytes().bytes());
}

} // namespace

TEST_F(SettingsTest, FirstRunStoresDefaultsFetchesAtOnceAndTheNextRunSendsTheIdBack) {
    ConfigServer server(withPeriod(3600000));
    start(server.url());
    EXPECT_EQ(lastLogged("Using default config: "),
              "Using default config: Config{PlayerID:null, RefreshPeriod:3600000}");
    EXPECT_TRUE(Settings::DisabledCollections.empty());
    EXPECT_FALSE(Settings::ShowedTutorial);
    auto first = onDisk();
    // The first two bytes are a length that counts itself: 2 + 1 flag + 4 period = 7. The flag 00
    // says there is no PlayerID, and 00 36 EE 80 is 3600000, the default period.
    EXPECT_EQ(first["config"], StoreValue(testing_hex::bytes("00 07 00 00 36 EE 80")));
    // count is used because operator[] would insert the key into the map. No date may be stored
    // until a server has really answered.
    EXPECT_EQ(first.count("lastUpdated"), 0u);
    EXPECT_EQ(first["disabledCollections"], StoreValue(StoreValue::Map{}));
    EXPECT_EQ(first["showedTutorial"], StoreValue(false));
    EXPECT_EQ(logged("Attemping to load new config"), 1);

    waitForAnswers();
    EXPECT_EQ(server.requests(), 1);
    auto seen = server.service.seen();
    EXPECT_EQ(seen.contentType, "application/zuvo-message");
    // 00 1B is 27, the length from that field to the end, itself included. The byte after it is 00
    // because a first run has no id to send; the same position is checked for 1 on the next
    // request.
    EXPECT_EQ(testing_hex::hex(std::vector<std::uint8_t>(seen.body.begin(), seen.body.end())),
              "00 01 00 1B 00 01 00 08 66 72 65 65 70 61 69 64 01 00 0A 31 2E 30 2E 30 20 72 35 31 34");
    ASSERT_TRUE(Settings::CurrConfig->PlayerID);
    std::string playerID = Settings::CurrConfig->PlayerID->toString();
    std::string text = "Config{PlayerID:" + playerID + ", RefreshPeriod:3600000}";
    EXPECT_EQ(lastLogged("Got new config: "), "Got new config: " + text);
    EXPECT_EQ(Settings::LastUpdated, now);
    EXPECT_EQ(storedConfig(), text);
    EXPECT_EQ(onDisk()["lastUpdated"], StoreValue(platform::StoreDate{now}));

    // Thirty minutes later the app starts again: the saved record is young, nothing is sent.
    now += 30 * MINUTE;
    start(server.url());
    EXPECT_EQ(lastLogged("Loaded saved config: "), "Loaded saved config: " + text);
    EXPECT_EQ(Settings::LastUpdated, now - 30 * MINUTE);
    // Checked straight after start, without pumping: a fetch begun during start would still be
    // pending here.
    EXPECT_TRUE(RestHelper::PendingCalls.empty());
    EXPECT_EQ(server.requests(), 1);

    // At 61 minutes a return to the foreground asks again, with the id the server gave.
    now += 31 * MINUTE;
    Settings::refreshSettings();
    waitForAnswers();
    EXPECT_EQ(server.requests(), 2);
    seen = server.service.seen();
    // The id flag is at index 4, after two 2-byte fields, and the 12 id bytes follow at 5 to 16,
    // so 17 bytes is the least that makes the next two checks valid.
    ASSERT_GE(seen.body.size(), 17u);
    EXPECT_EQ(seen.body[4], 1);
    EXPECT_EQ(configserver::hex(seen.body.substr(5, 12)), playerID);
    EXPECT_EQ(Settings::CurrConfig->PlayerID->toString(), playerID);
    EXPECT_EQ(Settings::LastUpdated, now);
}

TEST_F(SettingsTest, ActivationsFetchOnlyOnceTheRefreshPeriodHasPassed) {
    // Minutes count from the last fetch, not from the previous step. In the second case {61, 2},
    // {30, 2}, {61, 3} the middle step is 30 minutes after the fetch at 61, so it asks nothing.
    struct Step {
        double minutes; // since the last fetch
        int requests;   // in all, after this activation
    };
    struct Case {
        const char* what;
        std::int32_t period;
        std::vector<Step> steps;
    };
    // The boundary is inclusive: 59.99 minutes is 3599400 ms and still waits, while 60 minutes is
    // 3600000 ms and fetches. Totals start from 1 because the first start has already fetched
    // once.
    const Case cases[] = {
        {"one hour", 3600000, {{30, 1}, {59.99, 1}, {60, 2}}},
        {"one hour, a fetch resets the wait", 3600000, {{61, 2}, {30, 2}, {61, 3}}},
        {"zero fetches on every activation", 0, {{0, 2}, {0, 3}, {0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index of the case names its folder. A fresh folder holds no saved record, so start
        // is sure to fetch and the request count begins at 1.
        fs::path folder = dir / std::to_string(&c - cases);
        ConfigServer server(withPeriod(c.period));
        start(server.url(), folder);
        waitForAnswers();
        ASSERT_EQ(server.requests(), 1);
        ASSERT_EQ(Settings::CurrConfig->RefreshPeriod, c.period);
        double fetched = now;
        for (const Step& s : c.steps) {
            int before = server.requests();
            now = fetched + s.minutes * MINUTE;
            Settings::refreshSettings();
            waitForAnswers();
            EXPECT_EQ(server.requests(), s.requests) << s.minutes << " minutes";
            // Moves the reference time only when a request really went out, so skipped activations
            // don't restart the wait.
            if (server.requests() > before) fetched = now;
        }
    }
}

TEST_F(SettingsTest, ASilentServerTimesOutAfterSixSecondsOnEveryActivation) {
    configserver::Options o;
    o.delayMs = 30000; // far past the time-out; the server is woken when the test ends
    ConfigServer server(o);
    start(server.url());
    // Taken after start, which has already written the defaults, so the comparison at the end
    // shows that neither the time-outs nor the late answers changed the record.
    std::string stored = storedConfig();
    for (int activation = 1; activation <= 3; ++activation) {
        SCOPED_TRACE(activation);
        // The first activation is start itself. Later ones fetch again without any time passing on
        // the settings clock, because no answer has ever set LastUpdated.
        if (activation > 1) Settings::refreshSettings();
        // Waits until the request has reached the server before moving the clock; the time-out
        // then fires on a call that is truly under way.
        ASSERT_TRUE(pumpUntil([&] { return server.requests() == activation; }));
        // Stops one millisecond short of 6000, where only earlier activations may have logged an
        // error; the single step that follows must add exactly one more.
        platform::Clock::advance(5999);
        Loop::main().runPending();
        EXPECT_EQ(logged("Network error getting config"), activation - 1);
        platform::Clock::advance(1);
        Loop::main().runPending();
        EXPECT_EQ(logged("Network error getting config"), activation);
    }
    EXPECT_EQ(
        lastLogged("Network error getting config"),
        "Network error getting config\nCaused by: [ErrorEvent type=\"timeout\" text=\"Network request timed out\"]");
    // The answers come late and change nothing.
    server.service.stop();
    // Gives the woken handlers' answers real time to arrive, since there is no condition to wait
    // for when nothing is supposed to happen.
    pumpFor(0.5);
    EXPECT_EQ(logged("Got new config: "), 0);
    EXPECT_FALSE(Settings::LastUpdated);
    EXPECT_EQ(storedConfig(), stored);
    EXPECT_EQ(onDisk().count("lastUpdated"), 0u);
}

// Any answer that is not a Config is a failed refresh: logged, the stored record untouched.
TEST_F(SettingsTest, BadAnswersLeaveTheStoredRecordAlone) {
    // All but the last are faults the server is told to commit. For "refused" no server is built
    // and the address points at a closed port, so the connection itself fails.
    const char* faults[] = {"garbage", "wrong-type", "truncated", "empty", "status", "refused"};
    zuvo::ObjectID id(std::string("abcdefghijkl"));
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        fs::path folder = dir / fault;
        // A record fetched a minute ago with a period of zero, so that start-up fetches again.
        writeStore({{"config", configBytes(Config(id, 0))}, {"lastUpdated", platform::StoreDate{now - MINUTE}}},
                   folder);
        // The raw text is kept so that the final check can show the file was not altered at all,
        // not merely that it still parses to the same values.
        auto before = platform::Files::readText(folder / "KiwabiSettings.store");
        ASSERT_TRUE(before);
        // Optional so that the refused case can go without one; when present it is shut down at
        // the end of each pass.
        std::optional<ConfigServer> server;
        std::string url = "http://127.0.0.1:" + std::to_string(testing_http::closedPort()) + configserver::PATH;
        if (std::string(fault) != "refused") {
            configserver::Options o;
            o.fault = fault;
            server.emplace(o);
            url = server->url();
        }
        int errors = logged("Network error getting config");
        start(url, folder);
        // No time passes on the loop's clock: every one of these fails without the time-out.
        waitForAnswers();
        EXPECT_EQ(logged("Network error getting config"), errors + 1);
        EXPECT_NE(lastLogged("Network error getting config").find("\nCaused by: [ErrorEvent type=\"ioError\""),
                  std::string::npos)
            << lastLogged("Network error getting config");
        // The id prints as hexadecimal, so the twelve letters a to l appear as 61 to 6c.
        EXPECT_EQ(Settings::CurrConfig->toString(), "Config{PlayerID:6162636465666768696a6b6c, RefreshPeriod:0}");
        EXPECT_EQ(Settings::LastUpdated, now - MINUTE);
        EXPECT_EQ(platform::Files::readText(folder / "KiwabiSettings.store").valueOr(""), *before);
    }
    EXPECT_EQ(logged("Got new config: "), 0);
}

// A stored record that cannot be read: an error, the defaults, no fetch until the next
// activation, and then the good answer is stored again. Switched-off collections that could
// be read are kept.
TEST_F(SettingsTest, AnUnreadableStoredRecordFallsBackToDefaultsUntilTheNextGoodAnswer) {
    struct Case {
        const char* what;
        StoreValue::Map values;
        // When null, the values are written through the store class; otherwise this text becomes
        // the whole file, which is how a file the store could never write is made.
        const char* storeFile; // raw file text instead of values
        bool keepsCollections;
    };
    StoreValue::Map off{{"animals", true}};
    // In the first two records the declared length disagrees with the data: 00 40 promises 64
    // bytes where 3 exist, and 00 13 promises 19 but ends after two of the twelve id bytes.
    const Case cases[] = {
        {"a body length past the end",
         {{"config", StoreValue(testing_hex::bytes("00 40 01"))}, {"disabledCollections", off}},
         nullptr,
         true},
        {"an id cut short",
         {{"config", StoreValue(testing_hex::bytes("00 13 01 41 42"))}, {"disabledCollections", off}},
         nullptr,
         true},
        {"a config of the wrong kind", {{"config", "hello"}, {"disabledCollections", off}}, nullptr, true},
        {"a lastUpdated of the wrong kind",
         {{"config", configBytes(Config(std::nullopt, 3600000))}, {"lastUpdated", 5}, {"disabledCollections", off}},
         nullptr,
         true},
        {"collections of the wrong kind",
         {{"config", configBytes(Config(std::nullopt, 3600000))}, {"disabledCollections", "animals"}},
         nullptr,
         false},
        {"a damaged store file", {}, "{ this is not what the store writes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder = dir / std::to_string(&c - cases);
        fs::create_directories(folder);
        if (c.storeFile)
            ASSERT_TRUE(platform::Files::writeText(folder / "KiwabiSettings.store", c.storeFile));
        else
            writeStore(c.values, folder);
        // A period unlike the default 3600000, so the record stored at the end can only have come
        // from this server.
        ConfigServer server(withPeriod(1234));
        int errors = logged("Error initting settings: ");
        start(server.url(), folder);
        EXPECT_EQ(logged("Error initting settings: "), errors + 1);
        EXPECT_NE(lastLogged("Error initting settings: ").find("\nCaused by: "), std::string::npos);
        EXPECT_EQ(Settings::CurrConfig->toString(), "Config{PlayerID:null, RefreshPeriod:3600000}");
        EXPECT_FALSE(Settings::LastUpdated);
        EXPECT_EQ(Settings::isCollectionDisabled("animals"), c.keepsCollections);
        // A fetch that should not happen leaves nothing to wait for, so the loop runs briefly to
        // give a wrong one the chance to be counted.
        pumpFor(0.05);
        EXPECT_EQ(server.requests(), 0);

        Settings::refreshSettings(); // the next return to the foreground
        waitForAnswers();
        ASSERT_EQ(server.requests(), 1);
        ASSERT_TRUE(Settings::CurrConfig->PlayerID);
        EXPECT_EQ(storedConfig(folder),
                  "Config{PlayerID:" + Settings::CurrConfig->PlayerID->toString() + ", RefreshPeriod:1234}");
        // The save after the good answer writes all settings, so it shows whether the collections
        // were held in memory through the failed load or replaced by an empty map.
        EXPECT_EQ(onDisk(folder)["disabledCollections"], StoreValue(c.keepsCollections ? off : StoreValue::Map{}));
        if (c.storeFile) {
            // Only a file the store could not parse is expected to be moved aside here; the number
            // after the prefix is left open.
            bool movedAside = false;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().rfind("KiwabiSettings.store.corrupt-", 0) == 0) movedAside = true;
            EXPECT_TRUE(movedAside);
        }
    }
}

TEST_F(SettingsTest, ANewerServersExtraFieldsAreReadPast) {
    // The server adds fields after the ones the app knows; the period 777 shows that the known
    // part is still read correctly.
    configserver::Options o;
    o.fault = "extra-fields";
    o.refreshPeriod = 777;
    ConfigServer server(o);
    start(server.url());
    waitForAnswers();
    ASSERT_TRUE(Settings::CurrConfig->PlayerID);
    EXPECT_EQ(Settings::CurrConfig->RefreshPeriod, 777);
    EXPECT_EQ(logged("Got new config: "), 1);
    // The app stores only what it knows.
    EXPECT_EQ(onDisk()["config"].bytes().size(), 19u);
}

TEST_F(SettingsTest, ARequestThatCannotBeWrittenIsLoggedAndNothingIsSent) {
    ConfigServer server(withPeriod(0));
    Settings::reset();
    Settings::setConfigUrl(server.url());
    // Text lengths travel in two bytes, so 70000 characters cannot be encoded. init is called
    // directly because start would pass VERSION.
    Settings::init(std::string(70000, 'v'), dir); // a version text past the 65535-byte limit
    EXPECT_EQ(logged("Error sending config request"), 1);
    // The failure belongs to the request alone; start-up itself must still count as successful.
    EXPECT_EQ(logged("Error initting settings: "), 0);
    EXPECT_TRUE(RestHelper::PendingCalls.empty());
    pumpFor(0.05);
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(SettingsTest, SwitchedOffCollectionsAndTheTutorialSurviveARestart) {
    EXPECT_EQ(Settings::configUrl(), "") << "no server is asked unless one is named";
    start(""); // no server: the refresh is off
    EXPECT_EQ(logged("Attemping to load new config"), 0);
    EXPECT_EQ(logged("No configuration server is configured"), 1);
    EXPECT_TRUE(RestHelper::PendingCalls.empty());
    // Coming back to the foreground asks nothing and says nothing more.
    Settings::refreshSettings();
    Settings::refreshSettings();
    EXPECT_TRUE(RestHelper::PendingCalls.empty());
    EXPECT_EQ(logged("No configuration server is configured"), 1);

    Settings::setCollectionDisabled("animals");
    Settings::setCollectionDisabled("fruit");
    EXPECT_EQ(onDisk()["disabledCollections"], StoreValue(StoreValue::Map{{"animals", true}, {"fruit", true}}));
    Settings::setCollectionEnabled("fruit");
    // Enabling a collection that was not switched off must neither fail nor leave an entry behind.
    Settings::setCollectionEnabled("never-off");
    EXPECT_EQ(onDisk()["disabledCollections"], StoreValue(StoreValue::Map{{"animals", true}}));
    // Setting this field changes memory only, so saveConfig has to follow. The collection setters
    // above write the file themselves.
    Settings::ShowedTutorial = true;
    Settings::saveConfig();

    start("");
    EXPECT_EQ(logged("No configuration server is configured"), 2) << "once per run";
    // Only the second start finds a stored record; the first ran against an empty folder.
    EXPECT_EQ(logged("Loaded saved config: "), 1);
    EXPECT_EQ(Settings::DisabledCollections, (std::map<std::string, bool>{{"animals", true}}));
    EXPECT_TRUE(Settings::isCollectionDisabled("animals"));
    EXPECT_FALSE(Settings::isCollectionDisabled("fruit"));
    EXPECT_TRUE(Settings::ShowedTutorial);
    EXPECT_EQ(logged("Error initting settings: "), 0);
    EXPECT_EQ(logged("Attemping to load new config"), 0);
}

// One value of the wrong kind costs that value only: the server's PlayerID and the time of
// the record stay, and the file is copied aside before the first save writes over it.
TEST_F(SettingsTest, AValueOfTheWrongKindKeepsThePlayerIDAndACopy) {
    const zuvo::ObjectID player(std::string("0123456789ab"));
    // Seven minutes is 420000 ms, unlike the default 3600000, so a kept record can be told from a
    // fall-back to the defaults.
    const std::string config = Config(player, 7 * 60000).toString();
    struct Case {
        const char* what;
        const char* key;
        StoreValue wrong;
        // The flag expected after loading: false where the stored flag itself is the bad value,
        // true where it was good and must be kept.
        bool tutorial;
    };
    const Case cases[] = {
        {"a tutorial flag that is a number", "showedTutorial", StoreValue(1), false},
        {"switched-off collections that are a text", "disabledCollections", StoreValue("animals"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir / c.key;
        fs::create_directories(folder);
        StoreValue::Map values{{"config", configBytes(Config(player, 7 * 60000))},
                               {"lastUpdated", platform::StoreDate{now - MINUTE}},
                               {"disabledCollections", StoreValue::Map{{"animals", true}}},
                               {"showedTutorial", true}};
        // Replaces a single entry of an otherwise good record, so any other loss is caused by the
        // loader.
        values[c.key] = c.wrong;
        writeStore(values, folder);
        // Read before start so that the set-aside copy can be compared with exactly what the
        // loader was given.
        const std::string before = *platform::Files::readText(folder / "KiwabiSettings.store");
        start("", folder);
        // The log runs on across the cases, so the expected total is 1 for the first and 2 for the
        // second.
        EXPECT_EQ(logged("Error initting settings: "), 1 + int(&c - cases));
        EXPECT_EQ(Settings::CurrConfig->toString(), config);
        ASSERT_TRUE(Settings::LastUpdated);
        EXPECT_EQ(*Settings::LastUpdated, now - MINUTE);
        EXPECT_EQ(Settings::ShowedTutorial, c.tutorial);
        EXPECT_EQ(platform::Files::readText(folder / "KiwabiSettings.store.corrupt-1").valueOr(""), before);
        // Forces the file to be rewritten; the id and date read back below show that the save
        // carried them over.
        Settings::setCollectionDisabled("fruit"); // the first save
        EXPECT_EQ(storedConfig(folder), config);
        EXPECT_EQ(onDisk(folder)["lastUpdated"], StoreValue(platform::StoreDate{now - MINUTE}));
    }
    // A value the store itself cannot read: the rest is read, and a copy kept.
    const fs::path folder = dir / "unreadable";
    writeStore({{"config", configBytes(Config(player, 7 * 60000))}}, folder);
    std::string text = *platform::Files::readText(folder / "KiwabiSettings.store");
    const auto values = text.find("\"values\"");
    ASSERT_NE(values, std::string::npos);
    // Inserts an entry just after the brace that opens the values object. The trailing comma is
    // valid because the config entry follows it.
    text.insert(text.find('{', values) + 1, "\"odd\": {\"type\": \"no such type\"},");
    ASSERT_TRUE(platform::Files::writeText(folder / "KiwabiSettings.store", text));
    start("", folder);
    EXPECT_EQ(Settings::CurrConfig->toString(), config);
    EXPECT_NE(lastLogged("Error initting settings: ").find("\"odd\""), std::string::npos);
    EXPECT_EQ(platform::Files::readText(folder / "KiwabiSettings.store.corrupt-1").valueOr(""), text);
}

// The parents' preferences: defaults on a first run, every one kept after a restart (read
// early, before the rest of the settings, as the window and the strings need), and a value
// the store holds that is not a preference costs that value only.
TEST_F(SettingsTest, PreferencesSurviveARestartAndABadOneCostsOnlyItself) {
    start("");
    EXPECT_EQ(Settings::Prefs, kiwabi::Preferences{});
    EXPECT_EQ(onDisk()["effectsVolume"], StoreValue(1.0)) << "the first run saves the defaults";
    EXPECT_EQ(onDisk()["language"], StoreValue(""));

    kiwabi::Preferences chosen;
    chosen.EffectsVolume = 0.25;
    chosen.NamesVolume = 0.75;
    chosen.Muted = true;
    chosen.Language = "pt-BR";
    chosen.StartFullScreen = true;
    chosen.StartChildLock = true;
    Settings::setPreferences(chosen);
    Settings::setCollectionDisabled("fruit");

    Settings::reset();
    // Runs without init, so what is compared next was read by this call alone.
    Settings::loadPreferences(dir);
    EXPECT_EQ(Settings::Prefs, chosen) << "read before the settings start";
    start("");
    EXPECT_EQ(Settings::Prefs, chosen);
    EXPECT_TRUE(Settings::isCollectionDisabled("fruit"));
    EXPECT_EQ(logged("Error initting settings: "), 0);

    // Each case spoils one preference, either by a value outside the accepted range, such as 1.5
    // or -0.1 for a volume, or by the wrong kind. A number is not taken for a flag, so 1 does not
    // mean true and 0.0 does not mean false.
    struct Case {
        const char* key;
        StoreValue wrong;
    };
    const Case cases[] = {
        {"effectsVolume", StoreValue(1.5)},     {"namesVolume", StoreValue(-0.1)},
        {"effectsVolume", StoreValue("loud")},  {"muted", StoreValue(1)},
        {"language", StoreValue("../../etc")},  {"language", StoreValue(true)},
        {"startFullScreen", StoreValue("yes")}, {"startChildLock", StoreValue(0.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Named by index because effectsVolume and language occur twice, and two cases must not
        // share a store file.
        const fs::path folder = dir / ("bad-" + std::to_string(&c - cases));
        fs::create_directories(folder);
        // The same choices as in chosen, so the expected result is chosen with one field put back
        // to its default.
        StoreValue::Map values{{"effectsVolume", 0.25}, {"namesVolume", 0.75},     {"muted", true},
                               {"language", "pt-BR"},   {"startFullScreen", true}, {"startChildLock", true}};
        values[c.key] = c.wrong;
        writeStore(values, folder);
        start("", folder);
        EXPECT_NE(lastLogged("Error initting settings: ").find(c.key), std::string::npos);
        kiwabi::Preferences expected = chosen;
        const kiwabi::Preferences defaults;
        // Made a std::string so that the comparisons below look at the characters, not at the
        // pointers.
        const std::string key = c.key;
        if (key == "effectsVolume") expected.EffectsVolume = defaults.EffectsVolume;
        if (key == "namesVolume") expected.NamesVolume = defaults.NamesVolume;
        if (key == "muted") expected.Muted = defaults.Muted;
        if (key == "language") expected.Language = defaults.Language;
        if (key == "startFullScreen") expected.StartFullScreen = defaults.StartFullScreen;
        if (key == "startChildLock") expected.StartChildLock = defaults.StartChildLock;
        EXPECT_EQ(Settings::Prefs, expected);
        // Checks the second way in: after a reset, the early read alone must reach the same result
        // as the full start.
        Settings::reset();
        Settings::loadPreferences(folder);
        EXPECT_EQ(Settings::Prefs, expected) << "the early read keeps the good ones too";
    }
}

TEST(SettingsLanguage, OnlyPlainLocaleNamesAreLanguages) {
    for (const char* good : {"", "fr", "pt-BR", "en-BASIC", "zh-Hans-CN"})
        EXPECT_TRUE(Settings::isLanguageName(good)) << good;
    // The refused names have an empty part between hyphens, or a character such as an underscore,
    // dot, slash or space. That keeps path pieces like ../fr out.
    for (const char* bad : {"-", "fr-", "-fr", "pt--BR", "fr_CA", "../fr", "fr/x", "fr fr", "fr.UTF-8"})
        EXPECT_FALSE(Settings::isLanguageName(bad)) << bad;
    // Every character here is acceptable, so the length of 36 is what must cause the refusal.
    EXPECT_FALSE(Settings::isLanguageName(std::string(36, 'a')));
}
