// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "kiwabi/shell/DesktopOptions.h"

using kiwabi::DesktopOptions;

// Hands argument lists to DesktopOptions::parse and checks the fields that come back; no window or
// app is started. A command line that cannot be used is reported through the error text, so an
// empty error is what marks an accepted one. The configuration server is settled in a further
// step: configServer weighs the parsed option against a settings file, which the test writes to a
// temporary directory and rewrites between checks, so the order of the lines there matters.
TEST(DesktopOptions, ReadsTheDesktopsOwnOptionsAndKeepsEveryArgument) {
    std::vector<std::string> args = {"--window", "640x960", "--headless", "--automation", "--seed", "7",
                                     "--data-dir", "d", "--config-url", "", "-scale", "0.5", "--mic-file", "m.wav",
                                     "--console"};
    auto o = DesktopOptions::parse(args);
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.windowWidth, 640);
    EXPECT_EQ(o.windowHeight, 960);
    // The list has --mic-file but no --mic: naming a sound file is enough to turn the microphone
    // on.
    EXPECT_TRUE(o.headless && o.automation && o.mic);
    ASSERT_TRUE(o.seed);
    EXPECT_EQ(*o.seed, 7u);
    EXPECT_EQ(o.dataDir, "d");
    // The URL is optional, so "given but empty" and "not given" stay apart; the assertion guards
    // the dereference that follows.
    ASSERT_TRUE(o.configUrl);
    EXPECT_EQ(*o.configUrl, "") << "an empty URL is kept: it turns the refresh off";
    EXPECT_EQ(o.micFile, "m.wav");
    EXPECT_TRUE(o.console);
    EXPECT_EQ(o.arguments, args) << "the app sees its own options such as -scale";
    EXPECT_FALSE(o.childLock);
    EXPECT_TRUE(DesktopOptions::parse({"--child-lock"}).childLock);
    EXPECT_TRUE(o.cameraPipelines.empty());
    // Each --camera-pipeline is one camera, in the order given, its description whole.
    auto cams = DesktopOptions::parse({"--camera-pipeline", "videotestsrc pattern=ball ! video/x-raw,width=64",
                                       "--headless", "--camera-pipeline", "videotestsrc"});
    EXPECT_EQ(cams.error, "");
    EXPECT_EQ(cams.cameraPipelines,
              (std::vector<std::string>{"videotestsrc pattern=ball ! video/x-raw,width=64", "videotestsrc"}));
}

TEST(DesktopOptions, RefusesUnusableValuesWithAMessage) {
    // Three kinds of refusal: text that is not WIDTHxHEIGHT or a number, well-formed sizes turned
    // down for their size (10x10, 99999x100), and an option at the end of the line without its
    // value. A pipeline of one space counts as no description.
    const std::vector<std::vector<std::string>> bad = {
        {"--window", "640"}, {"--window", "640x"}, {"--window", "10x10"}, {"--window", "640x960x2"},
        {"--seed", "seven"}, {"--seed"},           {"--data-dir"},         {"--window", "99999x100"},
        {"--camera-pipeline"}, {"--camera-pipeline", " "},
    };
    for (auto& args : bad) {
        auto o = DesktopOptions::parse(args);
        EXPECT_FALSE(o.error.empty()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
    EXPECT_FALSE(DesktopOptions::parse({}).configUrl) << "no option: the machine's setting, or none";
}

TEST(DesktopOptions, AnUnknownOptionIsAnErrorNamingTheNearestOne) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--fulscreen"}, "unknown option --fulscreen; did you mean --fullscreen?"},
        {{"-fullscreen"}, "unknown option -fullscreen; did you mean --fullscreen?"},
        {{"--widow", "600x800"}, "unknown option --widow; did you mean --window?"},
        {{"--seed", "3", "--headles"}, "unknown option --headles; did you mean --headless?"},
        {{"--scale", "0.5"}, "unknown option --scale; did you mean -scale?"},
        {{"--config-url=http://x"}, "unknown option --config-url=http://x; did you mean --config-url?"},
        {{"--xyzzy"}, "unknown option --xyzzy"},
        {{"-"}, "unknown option -"},
    };
    for (const auto& [args, error] : cases) EXPECT_EQ(DesktopOptions::parse(args).error, error) << args[0];
}

TEST(DesktopOptions, TheAppsOwnOptionsAndBareWordsPassThrough) {
    // The parser does not judge the scale: "big" or no value at all is no error here, and
    // Kiwabi::debugScaleFrom falls back to 1 for both.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-scale", "0.5", "--always-draw"},
             {"-scale", "--headless"}, // no value: the app keeps its scale at 1
             {"-scale", "big"},
             {"-scale"},
             {"somefile", "--console"},
         }) {
        auto o = DesktopOptions::parse(args);
        EXPECT_EQ(o.error, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(o.arguments, args);
    }
    // An argument with a leading dash is not taken as the scale's value. It is read as an option
    // of its own, so --headless works here and -2 below is reported as unknown.
    EXPECT_TRUE(DesktopOptions::parse({"-scale", "--headless"}).headless) << "an option after -scale is read";
    // "-scale" takes its value even when that value looks like a number with a sign.
    EXPECT_EQ(DesktopOptions::parse({"-scale", "-2"}).error, "unknown option -2");
}

TEST(DesktopOptions, TheConfigurationServerIsTheOptionsThenTheMachinesThenNone) {
    namespace fs = std::filesystem;
    // The random suffix keeps test runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("kiwabi-options-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    fs::path file = dir / "config";
    EXPECT_EQ(DesktopOptions::parse({}).configServer(file), "") << "no file: no server";
    // The stream is a temporary, closed and flushed at the end of this statement, before the file
    // is read. Its text covers a comment line, an indented key in mixed case, and spaces round the
    // equals sign and after the URL.
    std::ofstream(file) << "# the school's server\n  Config-URL = http://config.example:8080/quilly/getConfig \n";
    EXPECT_EQ(DesktopOptions::systemConfigUrl(file), "http://config.example:8080/quilly/getConfig");
    EXPECT_EQ(DesktopOptions::parse({}).configServer(file), "http://config.example:8080/quilly/getConfig");
    EXPECT_EQ(DesktopOptions::parse({"--config-url", "http://other:8080/x"}).configServer(file), "http://other:8080/x");
    EXPECT_EQ(DesktopOptions::parse({"--config-url", ""}).configServer(file), "") << "an empty URL asks none";
    // Opening the file again truncates it, so the URL line is gone and only an unrelated key is
    // left.
    std::ofstream(file) << "volume = 1\n";
    EXPECT_EQ(DesktopOptions::systemConfigUrl(file), std::nullopt);
    EXPECT_EQ(DesktopOptions::parse({}).configServer(file), "");
    fs::remove_all(dir);
}

TEST(DesktopOptions, CollectionFilesAndTheExportCommand) {
    // The suffix is matched in either case and paths are kept as typed; a bare word without it is
    // accepted but not listed.
    auto o = DesktopOptions::parse({"--export-dir", "out", "a.kiwabi", "somefile", "/home/x/B.KIWABI"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.exportDir, "out");
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.kiwabi", "/home/x/B.KIWABI"})) << "only collection files";
    EXPECT_TRUE(o.exportCollection.empty());

    // --export takes two values, the collection and the file, so g.kiwabi is used up before bare
    // words are looked at.
    auto e = DesktopOptions::parse({"--export", "My garden", "g.kiwabi", "--data-dir", "d"});
    EXPECT_EQ(e.error, "");
    EXPECT_EQ(e.exportCollection, "My garden");
    EXPECT_EQ(e.exportFile, "g.kiwabi");
    EXPECT_TRUE(e.files.empty()) << "the file to write is not one to open";
    EXPECT_EQ(e.dataDir, "d");
    EXPECT_NE(DesktopOptions::parse({"--export", "1"}).error, "") << "a collection and a file";
    EXPECT_NE(DesktopOptions::parse({"--export-dir"}).error, "");
}
