/*
 * Runs argument lists through the parser and checks that good values land in typed fields while a
 * bad one is reported as error text in the returned options.
 */
#include <gtest/gtest.h>

#include "kiwabi/shell/DesktopOptions.h"

using kiwabi::DesktopOptions;

TEST(DesktopOptions, ReadsTheDesktopsOwnOptionsAndKeepsEveryArgument) {
    std::vector<std::string> args = {"--window", "640x960", "--headless", "--automation", "--seed", "7",
                                     "--data-dir", "d", "--config-url", "", "-scale", "0.5", "--mic-file", "m.wav",
                                     "--console"};
    auto o = DesktopOptions::parse(args);
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.windowWidth, 640);
    EXPECT_EQ(o.windowHeight, 960);
    // The list has no --mic: naming a microphone file is enough to set mic.
    EXPECT_TRUE(o.headless && o.automation && o.mic);
    ASSERT_TRUE(o.seed);
    EXPECT_EQ(*o.seed, 7u);
    EXPECT_EQ(o.dataDir, "d");
    ASSERT_TRUE(o.configUrl);
    EXPECT_EQ(*o.configUrl, "") << "an empty URL is kept: it turns the refresh off";
    EXPECT_EQ(o.micFile, "m.wav");
    EXPECT_TRUE(o.console);
    EXPECT_EQ(o.arguments, args) << "the app sees its own options such as -scale";
    EXPECT_FALSE(o.childLock);
    EXPECT_TRUE(DesktopOptions::parse({"--child-lock"}).childLock);
}

TEST(DesktopOptions, RefusesUnusableValuesWithAMessage) {
    // The size rows cover a missing height, an empty one, a third part and two well-formed sizes
    // that are refused as well, 10x10 and 99999x100. A bare --seed or --data-dir has no argument
    // left to take.
    const std::vector<std::vector<std::string>> bad = {
        {"--window", "640"}, {"--window", "640x"}, {"--window", "10x10"}, {"--window", "640x960x2"},
        {"--seed", "seven"}, {"--seed"},           {"--data-dir"},         {"--window", "99999x100"},
    };
    for (auto& args : bad) {
        auto o = DesktopOptions::parse(args);
        EXPECT_FALSE(o.error.empty()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
    EXPECT_FALSE(DesktopOptions::parse({}).configUrl) << "no option: the app's default server";
}
