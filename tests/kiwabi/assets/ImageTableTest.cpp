// SPDX-License-Identifier: GPL-3.0-or-later
// The interface art against the Images table: every member's part is on its sheet with the
// size its layout needs, parts never overlap where the atlas cuts them, the localized texts
// have their fields; the background's scale; localizing a drawn sheet.
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/ParticleTable.h"
#include "platform/vector/Fonts.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgSheet.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "platform/Ascii.h"
#include "zuvo/strings/Localize.h"

using kiwabi::ImageTable;

namespace {

// Measures the SVG sheets and holds the results against the table and the positions the layouts
// use. readSheet takes ids, origins and text fields from the XML and drawn boxes from librsvg;
// SheetsTest keeps one such map per sheet for its whole suite, and part() leads from a member name
// through its table entry to the measured part. The later tests do not use those maps: they load
// the sheets as display objects or build small groups by hand, and run ImageTable::localize and
// backgroundScale directly.
const std::string SOURCE = KIWABI_SOURCE_DIR;

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

// A sheet's part as the atlas sees it: its drawn box relative to its origin, and its fields.
struct Part {
    Box ink; // relative to the origin
    // The same box in sheet coordinates, needed where parts are compared with their neighbours.
    Box onSheet;
    std::vector<std::string> fields;
};

// Returns a value, so gtest's ASSERT macros cannot be used here. Failures are recorded with
// EXPECT, and a sheet that cannot be opened gives an empty map.
std::map<std::string, Part> readSheet(int sheet) {
    std::map<std::string, Part> parts;
    const std::string path = SOURCE + "/" + ImageTable::sheetPath(sheet);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str())) << path;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    EXPECT_TRUE(handle) << path;
    // EXPECT does not stop the function, and the calls below need a handle.
    if (!handle) return parts;
    gdouble dw = 0, dh = 0;
    rsvg_handle_get_intrinsic_size_in_pixels(handle, &dw, &dh);
    // The viewport has the drawing's own pixel size, so the measured boxes come back unscaled.
    const RsvgRectangle viewport{0, 0, dw, dh};
    // Only groups directly under the root count as parts; nested groups belong to the part around
    // them.
    for (auto g : doc.child("svg").children("g")) {
        const std::string id = g.attribute("id").value();
        if (id.empty()) continue;
        Part p;
        double ox = 0, oy = 0;
        // The origin is written as two numbers, with a comma or a space between them. Without the
        // attribute nothing is read and the origin stays at (0, 0).
        std::string origin = g.attribute("data-origin").value();
        for (auto& c : origin)
            if (c == ',') c = ' ';
        std::istringstream(origin) >> ox >> oy;
        RsvgRectangle ink{}, logical{};
        // The ink box is the area actually painted, strokes included. The logical box is requested
        // but not used.
        EXPECT_TRUE(rsvg_handle_get_geometry_for_layer(handle, ("#" + id).c_str(), &viewport, &ink, &logical, nullptr))
            << id;
        p.onSheet = {ink.x, ink.y, ink.width, ink.height};
        // Moves the box to the part's origin: ink starting at x 90 with an origin at 100 gives
        // −10.
        p.ink = {ink.x - ox, ink.y - oy, ink.width, ink.height};
        // Searches at any depth inside the group, as a field may sit in a nested group.
        for (auto r : g.select_nodes(".//rect[@data-text-field]"))
            p.fields.push_back(r.node().attribute("data-text-field").value());
        parts[id] = p;
    }
    // The handle was created here, so its reference is dropped here.
    g_object_unref(handle);
    return parts;
}

class SheetsTest : public ::testing::Test {
protected:
    // Runs once for the suite, because parsing and measuring the sheets for each test would repeat
    // the same work.
    static void SetUpTestSuite() {
        for (int s = 1; s <= ImageTable::SHEETS; ++s) sheets[s] = readSheet(s);
    }
    // Returns a reference, so failures fall back to a static empty part that outlives the call. An
    // unknown member is reported here, while a part absent from its sheet just comes back with
    // zero sizes.
    static const Part& part(std::string_view member) {
        const auto* e = ImageTable::find(member);
        EXPECT_TRUE(e) << member;
        static const Part none;
        if (!e) return none;
        auto it = sheets[e->Sheet].find(std::string(e->Part));
        return it == sheets[e->Sheet].end() ? none : it->second;
    }
    static inline std::map<int, std::map<std::string, Part>> sheets;
};

TEST_F(SheetsTest, EveryMemberIsAPartOfItsSheet) {
    ASSERT_EQ(ImageTable::entries().size(), 29u);
    for (const auto& e : ImageTable::entries()) {
        SCOPED_TRACE(std::string(e.Member));
        ASSERT_GE(e.Sheet, 1);
        ASSERT_LE(e.Sheet, 3);
        ASSERT_TRUE(sheets[e.Sheet].count(std::string(e.Part))) << "no part " << e.Part << " on sheet " << e.Sheet;
        const auto& p = part(e.Member);
        EXPECT_GT(p.ink.w, 4);
        EXPECT_GT(p.ink.h, 4);
    }
    EXPECT_EQ(ImageTable::find("Background"), nullptr); // a whole drawing, not a part
    EXPECT_EQ(ImageTable::find("cardfront"), nullptr);  // members by member name only
    EXPECT_EQ(ImageTable::find("Card")->Part, "cardfront");
    EXPECT_EQ(ImageTable::onSheet(3).size(), 6u);
}

TEST_F(SheetsTest, PartsHaveTheSizesTheirLayoutsUse) {
    auto near = [](double v, double want, double tol) { return std::fabs(v - want) <= tol; };
    // Cards: the memory game scales card textures by size / 256.
    for (auto m : {"Card", "CardBack"}) {
        EXPECT_TRUE(near(part(m).ink.w, 256, 3) && near(part(m).ink.h, 256, 3))
            << m << " " << part(m).ink.w << " x " << part(m).ink.h;
    }
    // The panel stands at (20, 90) and fills the design area to its margins.
    EXPECT_TRUE(near(part("Panel").ink.w, 728, 3)) << part("Panel").ink.w;
    EXPECT_GE(part("Panel").ink.h, 880);
    EXPECT_LE(90 + part("Panel").ink.h, 1024);
    // The continue button at x 256 is centred when it is 256 wide; the ribbon at x -10 likewise.
    EXPECT_TRUE(near(part("ContinueButton").ink.w, 256, 4)) << part("ContinueButton").ink.w;
    EXPECT_TRUE(near(part("Ribbon").ink.w, 788, 10)) << part("Ribbon").ink.w;
    // The dialog holds cancel at (20, 170) and confirm at (270, 170).
    const auto& dialog = part("ConfirmDialog");
    const auto& confirm = part("ConfirmButton");
    const auto& cancel = part("CancelButton");
    EXPECT_LE(20 + cancel.ink.w, 270 - 4);
    EXPECT_LE(270 + confirm.ink.w, dialog.ink.w);
    EXPECT_LE(170 + std::max(confirm.ink.h, cancel.ink.h), dialog.ink.h);
    EXPECT_LE(dialog.ink.w, 768);
    // The outliner puts retry and confirm side by side, 320 apart, at the same width.
    EXPECT_TRUE(near(part("RetryButton").ink.w, confirm.ink.w, 1));
    EXPECT_LE(confirm.ink.w, 320 - 8);
    // Finger-sized buttons.
    for (auto m :
         {"BackButton", "SettingsButton", "PlayIcon", "RecordIcon", "ClearButton", "PlusButton", "DeleteButton"}) {
        EXPECT_GE(std::min(part(m).ink.w, part(m).ink.h), 88) << m;
    }
    // Editor row: play, record and clear stand 128 apart.
    for (auto m : {"PlayIcon", "RecordIcon", "ClearButton"}) EXPECT_LE(part(m).ink.w, 128) << m;
    // Switches sit at (50, 220) on a 256 card.
    EXPECT_TRUE(near(part("ToggleOn").ink.w, part("ToggleOff").ink.w, 1));
    EXPECT_LE(50 + part("ToggleOn").ink.w, 256);
    EXPECT_LE(220 + part("ToggleOn").ink.h, 300);
    // Trace dots and particles are placed by their centre (a star's box sits a little low);
    // dots are shown at scale 0.35 and must be big enough to read there.
    for (auto m : {"Dot", "NextDot", "Star", "Sparkle", "Confetti"}) {
        const auto& b = part(m).ink;
        EXPECT_TRUE(near(b.x + b.w / 2, 0, 4) && near(b.y + b.h / 2, 0, 4)) << m << " is not centred on its origin";
    }
    EXPECT_GE(part("Dot").ink.w * 0.35, 35);
    EXPECT_TRUE(near(part("Dot").ink.w, part("NextDot").ink.w, 1));
    // Spokes turn about their origin at the centre of the spinner's background.
    const auto& spoke = part("Spinner").ink;
    const double reach =
        std::max({std::fabs(spoke.x), std::fabs(spoke.right()), std::fabs(spoke.y), std::fabs(spoke.bottom())});
    EXPECT_LT(reach, part("SpinnerBG").ink.w / 2);
    EXPECT_LE(part("Title").ink.w, 768);
}

TEST_F(SheetsTest, AtlasCutsNeverTakeInAnotherPart) {
    for (int s = 1; s <= ImageTable::SHEETS; ++s) {
        // Holds the cuts already checked on this sheet, so each pair is compared once.
        std::vector<std::pair<std::string, Box>> cuts;
        for (const auto& [name, p] : sheets[s]) {
            // The atlas cuts a part by its bounds with one unit of margin.
            const Box b{std::floor(p.onSheet.x) - 1, std::floor(p.onSheet.y) - 1, std::ceil(p.onSheet.w) + 2,
                        std::ceil(p.onSheet.h) + 2};
            // With the margin taken off, the ink has to begin at 1 or further in for the cut to
            // stay on the sheet.
            EXPECT_GE(b.x, 0) << name;
            EXPECT_GE(b.y, 0) << name;
            EXPECT_LE(b.right(), 2048) << name; // wider pages are cut at 2048 page pixels
            EXPECT_LE(b.bottom(), 2048) << name;
            for (const auto& [other, o] : cuts) {
                // Strict comparisons: cuts that merely touch, one ending at 100 where the next
                // begins, share no pixel and are allowed.
                const bool overlap = b.x < o.right() && o.x < b.right() && b.y < o.bottom() && o.y < b.bottom();
                EXPECT_FALSE(overlap) << "sheet " << s << ": " << name << " and " << other;
            }
            // Added after the comparison, so a part is not compared with itself.
            cuts.emplace_back(name, b);
        }
    }
}

TEST_F(SheetsTest, LocalizedTextsHaveTheirFields) {
    ASSERT_EQ(ImageTable::texts().size(), 6u);
    for (const auto& t : ImageTable::texts()) {
        auto it = sheets[t.Sheet].find(std::string(t.Part));
        // Must be an ASSERT, since the iterator is dereferenced right after it.
        ASSERT_NE(it, sheets[t.Sheet].end()) << t.Part;
        const auto& fields = it->second.fields;
        EXPECT_NE(std::find(fields.begin(), fields.end(), std::string(t.Field)), fields.end())
            << t.Part << " has no field " << t.Field;
    }
    // Sheet 1 carries no words, so it needs no change when the language does.
    EXPECT_TRUE(ImageTable::textsOf(1).empty());
    EXPECT_EQ(ImageTable::textsOf(2).size(), 2u);
}

TEST(ImageTable, EveryLocalesTextsFitTheirFieldsOnTheDrawnSheets) {
    ASSERT_TRUE(platform::vector::Fonts::useConfiguration(SOURCE + "/assets/fonts/fonts.conf").ok());
    std::ifstream in(SOURCE + "/assets/strings.json");
    auto table = nlohmann::json::parse(in);
    ASSERT_GE(table.size(), 3u);
    for (auto& [locale, strings] : table.items()) {
        SCOPED_TRACE(locale);
        // The locale's own texts (a bare init would leave the table empty and fit the keys).
        zuvo::Localize::reset();
        zuvo::Localize::init(locale, {});
        ASSERT_TRUE(zuvo::Localize::addStringsFile(SOURCE + "/assets/strings.json"));
        ASSERT_EQ(zuvo::Localize::ChosenLocale, platform::lowerAscii(locale));
        for (int s = 1; s <= ImageTable::SHEETS; ++s) {
            auto sheet = platform::vector::SvgSheet::fromFile(SOURCE + "/" + ImageTable::sheetPath(s));
            ASSERT_TRUE(sheet) << s;
            auto drawn = sheet.value()->makeSheet();
            ImageTable::localize(
                s, *drawn, [](std::string_view key) { return zuvo::L[std::string(key)]; },
                [](platform::vector::TextField& f, const std::string& t) { zuvo::ZuvoUtil::setText(f, t); });
            for (const auto& t : ImageTable::textsOf(s)) {
                auto part = drawn->childAs<platform::vector::Group>(t.Part);
                auto field = part ? part->childAs<platform::vector::TextField>(t.Field) : nullptr;
                ASSERT_TRUE(field) << t.Part;
                EXPECT_EQ(field->text(), zuvo::L[std::string(t.StringKey)]);
                EXPECT_EQ(field->maxScrollH(), 0) << t.StringKey << " is wider than its field";
                EXPECT_LE(field->maxScrollV(), 1) << t.StringKey << " is taller than its field";
            }
        }
    }
    zuvo::Localize::reset();
}

TEST(ImageTable, ParticlesDrawPicturesOfTheTable) {
    for (const auto& e : kiwabi::ParticleTable::effects()) {
        EXPECT_NE(ImageTable::find(e.Texture), nullptr) << e.Member;
        // Effects take their pictures from sheet 1, so moving one of them to another sheet fails
        // here.
        EXPECT_EQ(ImageTable::find(e.Texture)->Sheet, 1) << e.Member;
    }
}

TEST(ImageTable, BackgroundIsAsTallAsTheScreenAndAtLeastAsWide) {
    // A width of 0 marks a case without exact figures; it is checked just against the general
    // rules on height and minimum width.
    struct Case {
        int windowW, windowH;
        double density, width, height;
    };
    // 3:4 fills the screen exactly; 9:16 is cut by 128 units at each side; 10:16 lies between.
    for (const Case c : {Case{768, 1024, 2, 768, 1024}, Case{1536, 2048, 2, 768, 1024},
                         Case{1080, 1920, 1.5, 1024, 1365.333}, Case{1200, 1920, 0, 0, 0}}) {
        const double pixelDensity = c.windowW / 768.0;
        // The window's shape compared with 3:4. 768 × 1024 gives 1, while 1080 × 1920 gives
        // 1.40625 × 1024 / 1920 = 0.75.
        const double adjust = pixelDensity * 1024 / c.windowH;
        const auto s = ImageTable::backgroundScale(adjust);
        // The height in design units when the width is 768: 1920 / 1.40625 is about 1365.33, the
        // same as 1024 / 0.75.
        const double logicalHeight = c.windowH / pixelDensity;
        EXPECT_NEAR(s.Height, logicalHeight, 0.01) << c.windowW << "x" << c.windowH;
        // The small slack allows for rounding in the division.
        EXPECT_GE(s.Width, 768 - 1e-9);
        if (c.width > 0) {
            // The expected densities are twice the adjustment: 2 × 0.75 = 1.5 for the 9:16 window.
            EXPECT_NEAR(s.PixelDensity, c.density, 1e-9);
            EXPECT_NEAR(s.Width, c.width, 0.01);
            EXPECT_NEAR(s.Height, c.height, 0.01);
        }
    }
    // An adjustment of 0 has no usable inverse, so a density of 1 is expected in its place.
    const auto bad = ImageTable::backgroundScale(0);
    EXPECT_EQ(bad.PixelDensity, 1);
}

TEST(ImageTable, LocalizeSetsEachFieldFromItsStringAndLogsWhatIsMissing) {
    using platform::vector::Group;
    using platform::vector::TextField;
    std::vector<std::string> errors;
    // Swallows the console's ordinary output, so the error expected below does not clutter the
    // test log.
    zuvo::Console::DebugOutput = [](const std::string&) {};
    zuvo::Console::LogHook = [&](int level, const std::string& t) {
        // Keeps level 2 alone, the level at which a missing field is logged.
        if (level == 2) errors.push_back(t);
    };
    // The transparent comparator lets find() take a string_view without building a string first.
    const std::map<std::string, std::string, std::less<>> es = {{"ConfirmDelete", "¿Seguro que quieres borrarlo?"},
                                                                {"OK", "Vale"},
                                                                {"Cancel", "Cancelar"},
                                                                {"TryAgain", "Otra vez"},
                                                                {"ON", "Sí"},
                                                                {"OFF", "No"}};
    // Dereferences the result directly, so the map must hold each key that sheet 3 asks for.
    auto lookup = [&](std::string_view key) { return es.find(key)->second; };
    auto set = [](TextField& f, const std::string& text) { f.setText(text); };

    auto sheet = Group::create("sheet3");
    std::map<std::string, std::shared_ptr<TextField>> fields;
    for (auto [part, field] : {std::pair{"dialog", "BodyText"}, {"confirm", "ButtonText"}, {"cancel", "ButtonText"}}) {
        auto g = Group::create(part);
        fields[part] = TextField::create(field);
        // A decoy placed before the real field: localize has to find it by name, not take the
        // first text field.
        g->addChild(TextField::create("Other"));
        g->addChild(fields[part]);
        sheet->addChild(g);
    }
    sheet->addChild(Group::create("retry")); // without its field

    // Sheet 3 has four texts. Three fields are set and counted; retry's is missing, so it is
    // logged and left out of the count.
    EXPECT_EQ(ImageTable::localize(3, *sheet, lookup, set), 3);
    EXPECT_EQ(fields["dialog"]->text(), "¿Seguro que quieres borrarlo?");
    EXPECT_EQ(fields["confirm"]->text(), "Vale");
    EXPECT_EQ(fields["cancel"]->text(), "Cancelar");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests for a prefix, so whatever the console appends to the message
    // does not matter.
    EXPECT_EQ(errors[0].rfind("Missing text field on sheet: retry.ButtonText", 0), 0u) << errors[0];
    // Sheet 1 has no texts: nothing is touched.
    EXPECT_EQ(ImageTable::localize(1, *sheet, lookup, set), 0);
    // The hook refers to the local errors list, so it must be gone before the list is destroyed.
    zuvo::Console::LogHook = nullptr;
    zuvo::Console::DebugOutput = nullptr;
}

} // namespace
