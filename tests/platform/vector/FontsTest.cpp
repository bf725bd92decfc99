// SPDX-License-Identifier: GPL-3.0-or-later
// The app's font configuration: the names the art uses resolve to packaged faces with the
// same metrics; a missing or broken file is an error and leaves the fonts as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/vector/Fonts.h"

using platform::vector::Fonts;

namespace {

const std::filesystem::path APP_FONTS = std::filesystem::path(KIWABI_SOURCE_DIR) / "assets/fonts/fonts.conf";

TEST(Fonts, ABrokenOrMissingConfigurationIsAnErrorAndChangesNothing) {
    std::string before = Fonts::resolve("Helvetica Neue");
    auto missing = Fonts::useConfiguration("/nonexistent/fonts.conf");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("/nonexistent/fonts.conf"), std::string::npos);

    auto broken = std::filesystem::temp_directory_path() / "kiwabi-broken-fonts.conf";
    std::ofstream(broken) << "<fontconfig><match>";
    EXPECT_FALSE(Fonts::useConfiguration(broken).ok());
    std::filesystem::remove(broken);
    EXPECT_EQ(Fonts::resolve("Helvetica Neue"), before);
}

TEST(Fonts, TheArtsFontNamesResolveToMetricCompatibleFaces) {
    ASSERT_TRUE(Fonts::useConfiguration(APP_FONTS).ok());
    for (const char* name : {"Helvetica Neue", "Helvetica Neue:bold", "Helvetica", "Arial"})
        EXPECT_EQ(Fonts::resolve(name), "Liberation Sans") << name;
    // Generic families keep the machine's choice.
    EXPECT_EQ(Fonts::resolve("serif").find("Liberation"), std::string::npos);
}

} // namespace
