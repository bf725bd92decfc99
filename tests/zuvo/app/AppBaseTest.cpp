// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "TempDir.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "zuvo/ConfigProperties.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/app/AppBase.h"

using zuvo::AppBase;
using zuvo::Dict;
using zuvo::Value;

namespace {

// Checks how an application starts, parses its arguments and reports errors, with frames stepped
// by hand on the shared platform loop. The fixture first puts invocation, app folder and host
// domain in place, a TestApp is then built, and stepFrames carries it from loading through
// appInitialized into its frame loop. TestApp records what reaches its overrides, while Logged
// collects console output. The host domain, the log hook and the loop outlive a single test, so
// setup has to come before construction and stepping.
struct Logged {
    std::vector<std::string> lines;
    Logged() {
        // The lambda keeps a pointer to this object, so the hook is valid just as long as the
        // object lives.
        zuvo::Console::LogHook = [this](int, const std::string& t) { lines.push_back(t); };
    }
    // Clears the hook instead of putting back an earlier one, so two Logged objects must not
    // overlap.
    ~Logged() { zuvo::Console::LogHook = nullptr; }
    bool has(const std::string& prefix) const {
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

class TestApp : public AppBase {
public:
    TestApp() : AppBase(nullptr) {}
    std::vector<std::string> initArgs;
    int initCalls = 0, frames = 0;
    bool throwInInit = false, throwInFrame = false;

protected:
    void appInitialized(const std::vector<std::string>& args) override {
        ++initCalls;
        initArgs = args;
        if (throwInInit) throw std::runtime_error("init broke");
    }
    void frameLoop() override {
        ++frames;
        // Fails on the second frame alone: frames keeps counting, so a third call gets through and
        // shows that the loop went on.
        if (throwInFrame && frames == 2) throw std::runtime_error("frame broke");
    }
};

using testsupport::TempDir;

class AppBaseStartup : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Loop::main().setHeadless(true);
        platform::Files::setAppFolder(dir.path);
        // With this domain, startup takes the host as localhost and reads localParams.cfg from the
        // app folder.
        AppBase::HostDomain = "app#kiwabi";
        platform::Loop::main().setInvocation({"-scale", "0.5", "extra"}, "/somewhere");
    }
    void TearDown() override { AppBase::HostDomain.clear(); }
    TempDir dir;
};

} // namespace

TEST(AppBaseNames, FileExtensionSplitsAtLastOrFirstDot) {
    struct Case {
        const char* file;
        bool compound;
        const char* ext;
        const char* rest;
    } cases[] = {
        {"picture.tar.gz", false, "gz", "picture.tar"},
        {"picture.tar.gz", true, "tar.gz", "picture"},
        {"noextension", false, "", "noextension"},
        {"noextension", true, "", "noextension"},
        {"trailing.", false, "", "trailing"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(AppBase::getFileExtension(c.file, c.compound), c.ext) << c.file;
        EXPECT_EQ(AppBase::getFileWithoutExtension(c.file, c.compound), c.rest) << c.file;
    }
}

TEST(AppBaseArgs, StaticFormTakesTheNextArgumentAsValue) {
    Dict options;
    std::vector<std::string> rest;
    AppBase::parseArgs({"-a", "-b", "word", "-c"}, options, rest);
    // "-a" swallows "-b" as its value; "-c" is last and has none.
    EXPECT_EQ(options.get("a").toString(), "-b");
    EXPECT_TRUE(options.has("c"));
    // Present but none: has() tells an option without a value from one that was not given, such as
    // b.
    EXPECT_TRUE(options.get("c").isNone());
    EXPECT_FALSE(options.has("b"));
    EXPECT_EQ(rest, std::vector<std::string>({"word"}));
}

// Unlike in the static form, an option followed by another option becomes a flag, so -verbose is
// true while -level takes file.txt. A bare word becomes a key with the value true.
TEST(AppBaseArgs, InstanceFormMarksFlagsAndBareWords) {
    struct Probe : AppBase {
        Probe() : AppBase(nullptr) {}
    } app;
    auto m = app.parseArgs({"-scale", "0.5", "-verbose", "-level", "file.txt", "-last"});
    EXPECT_EQ(m->get("scale").toString(), "0.5");
    EXPECT_TRUE(m->get("verbose").isFlag() && m->get("verbose").asFlag());
    EXPECT_EQ(m->get("level").toString(), "file.txt");
    EXPECT_TRUE(m->get("last").asFlag());
    auto n = app.parseArgs({"bare", "-x", "-y"});
    EXPECT_TRUE(n->get("bare").asFlag());
    EXPECT_TRUE(n->get("x").asFlag()) << "an option followed by an option has the value true";
}

// Plus signs and percent codes are decoded, a lone percent sign stays, and the line end is
// dropped. A piece without an equals sign or with an empty key adds nothing.
TEST(AppBaseArgs, LocalParamsAreUrlDecodedAndLaterPairsWin) {
    Dict into;
    AppBase::parseLocalParams("server=http%3A%2F%2Fexample.test%2F&name=two+words&server=again&broken&=x&pct=100%\n",
                              into);
    EXPECT_EQ(into.get("server").toString(), "again");
    EXPECT_EQ(into.get("name").toString(), "two words");
    EXPECT_EQ(into.get("pct").toString(), "100%");
    EXPECT_FALSE(into.has("broken"));
    EXPECT_FALSE(into.has(""));
}

TEST_F(AppBaseStartup, RunsTheChainInOrderAndReadsLocalParams) {
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // startup reads it.
        std::ofstream(dir.path / "localParams.cfg") << "debug=yes&who=local%20me";
    }
    TestApp app;
    EXPECT_EQ(app.startupStage(), AppBase::Stage::Loading);
    EXPECT_EQ(app.initCalls, 0);
    // Construction alone leaves the app in Loading; startup moves on as the loop is stepped.
    platform::Loop::main().stepFrames(5);
    EXPECT_EQ(app.initCalls, 1);
    EXPECT_EQ(app.startupStage(), AppBase::Stage::Running);
    EXPECT_EQ(app.initArgs, std::vector<std::string>({"-scale", "0.5", "extra"}));
    EXPECT_EQ(AppBase::CurrentDir, "/somewhere");
    EXPECT_EQ(AppBase::ServerHost, "localhost");
    EXPECT_EQ(AppBase::Args->get("debug").toString(), "yes");
    EXPECT_EQ(AppBase::Args->get("who").toString(), "local me");
    EXPECT_EQ(AppBase::AppVersion, AppBase::DeclaredVersion + " r514");
    EXPECT_GT(app.frames, 0) << "the frame loop is installed after appInitialized";
    ASSERT_TRUE(zuvo::Time::Singleton);
}

TEST_F(AppBaseStartup, MissingLocalParamsIsNotAnErrorAndRemoteHostSkipsThem) {
    {
        // The file exists here, so the absent debug key shows that the remote host kept it from
        // being read.
        std::ofstream(dir.path / "localParams.cfg") << "debug=yes";
    }
    AppBase::HostDomain = "kiwabi.example.test";
    Logged log;
    TestApp app;
    platform::Loop::main().stepFrames(5);
    EXPECT_EQ(app.initCalls, 1);
    EXPECT_EQ(AppBase::ServerHost, "kiwabi.example.test");
    EXPECT_FALSE(AppBase::Args->has("debug"));
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AppBaseStartup, ExceptionsInInitAndFramesAreLoggedAndTheAppGoesOn) {
    Logged log;
    TestApp app;
    app.throwInInit = true;
    app.throwInFrame = true;
    platform::Loop::main().stepFrames(6);
    EXPECT_TRUE(log.has("Error in appInitialized:"));
    EXPECT_TRUE(log.has("Error in frame loop."));
    EXPECT_GE(app.frames, 4) << "frames go on after one failed";
}

TEST_F(AppBaseStartup, MeasuresTheFrameRateEveryIdealFpsFrames) {
    TestApp app;
    platform::Loop::main().stepFrames(3);
    // Counting from here leaves out the frames spent on startup.
    int start = app.frames;
    platform::Loop::main().stepFrames(AppBase::IdealFPS * 2);
    EXPECT_EQ(app.frames - start, AppBase::IdealFPS * 2);
    // The manual clock advances exactly one nominal frame per stepped frame.
    EXPECT_NEAR(AppBase::FrameDelta, 1.0 / 60, 1e-9);
    EXPECT_GE(AppBase::FPS, 59);
    EXPECT_LE(AppBase::FPS, 60);
}

TEST_F(AppBaseStartup, ParseConfigFileReadsRelativeToCurrentDirectory) {
    // Replaces the fixture's invocation before startup takes its directory as CurrentDir, against
    // which app.cfg is resolved.
    platform::Loop::main().setInvocation({}, dir.path.string());
    TestApp app;
    platform::Loop::main().stepFrames(3);
    {
        std::ofstream(dir.path / "app.cfg") << "# comment\nname=value\n";
    }
    auto props = app.parseConfigFile("app.cfg");
    ASSERT_TRUE(props);
    Logged log;
    auto none = app.parseConfigFile("missing.cfg");
    // A file that can't be opened still yields an object, so callers learn of the failure from the
    // log and not from a null pointer.
    ASSERT_TRUE(none);
    EXPECT_TRUE(log.has("Couldn't open config file missing.cfg"));
}
