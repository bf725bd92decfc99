// SPDX-License-Identifier: GPL-3.0-or-later
// The style sheet: the default sections, selectors and the parent chain; a button's looks
// per state.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/vector/Draw.h"
#include "zuvo/Console.h"
#include "zuvo/ui/DefaultStyle.h"
#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/ZuvoButton.h"
#include "zuvo/ui/ZuvoTextField.h"

using namespace zuvo;
namespace vec = platform::vector;

namespace {
struct Logged {
    std::vector<std::pair<int, std::string>> lines;
    Logged() {
        Console::DebugOutput = [](const std::string&) {};
        Console::LogHook = [this](int level, const std::string& text) { lines.push_back({level, text}); };
        StyleManager::init();
    }
    ~Logged() {
        Console::LogHook = nullptr;
        Console::DebugOutput = nullptr;
    }
};

// The colour at a point of a node drawn alone (opaque white behind it).
uint32_t colorAt(const vec::Node& node, int x, int y, int w, int h) {
    platform::Bitmap b(w, h, false, 0xFFFFFFFF);
    vec::draw(node, b, platform::Matrix());
    return b.getPixel(x, y) & 0xFFFFFF;
}
} // namespace

TEST(StyleManager, DefaultSheetSections) {
    Logged log;
    struct Case {
        const char* path;
        const char* key;
        Value expected;
    } cases[] = {
        {"text", "font", "Arial"},
        {"text", "hconstrain", "truncate"},
        {"buttontext", "align", "center"},
        {"bodytext", "multiline", true},
        {"panel", "bgcolor", 0xB0B0B0},
        {"button", "hoverbgcolor", 0xC0C0FF},
        {"button", "hoverborderwidth", 4},
        {"button", "hoverborderalpha", 0.5},
        {"button", "downbgcolor", 0x7070FF},
        {"button", "downborderwidth", 2},
        {"button", "paddingvertical", 4},
        {"button", "labelstyle", "buttontext"},
        {"imagebutton", "hovercolortform", 0xFFFFFF30u},
        {"scrollbar", "bgcolor", 0x5050FF},
        {"scrollbar.uparrow", "height", 16},
        {"scrollbar.hthumb", "width", 16},
        {"scrollbar.vthumb", "hoverbordercolor", 0xFFFF00},
        {"log", "bgalpha", 0.5},
        {"log", "textstyle", "bodytext"},
        {"textfield", "textstyle", "text"},
        {"toggle", "toggledhoverbgcolor", 0x8080FF},
        {"list", "rowheight", 20},
        {"popup.buttonstyle", "textstyle", "buttontext"},
    };
    for (auto& c : cases) {
        auto s = StyleManager::getStylesheet(Value(c.path));
        ASSERT_TRUE(s) << c.path;
        EXPECT_EQ(s->get(c.key), c.expected) << c.path << " " << c.key;
    }
    // Paddings have no state variants; a new sheet is made on every call.
    EXPECT_FALSE(StyleManager::getStylesheet(Value("button"))->has("hoverpaddinghorizontal"));
    EXPECT_NE(DefaultStyle::getDefaultStyle(), DefaultStyle::getDefaultStyle());
    EXPECT_TRUE(log.lines.empty());
}

TEST(StyleManager, SelectorsAndTheParentChain) {
    Logged log;
    auto logStyle = StyleManager::getStylesheet(Value("log"));
    ASSERT_TRUE(logStyle);
    // A section finds the other sections through the sheet above it.
    Value bar = logStyle->get("scrollbar");
    ASSERT_TRUE(bar.isDict());
    EXPECT_EQ(bar.asDict()->get("bgcolor"), Value(0x5050FF));
    // A nested part inherits its section's keys.
    EXPECT_EQ(StyleManager::getStylesheet(Value("scrollbar.uparrow"))->get("width"), Value(16));
    // A Dict is used as it is; a record becomes a fresh style without parent.
    EXPECT_EQ(StyleManager::getStylesheet(Value(logStyle)), logStyle);
    auto record = StyleManager::getStylesheet(nlohmann::json{{"margin", 0}});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getParent(), nullptr);
    EXPECT_FALSE(record->has("bgcolor"));
    EXPECT_FALSE(StyleManager::getStylesheet(Value()));
    EXPECT_TRUE(log.lines.empty());

    EXPECT_FALSE(StyleManager::getStylesheet(Value("nosuchsection")));
    EXPECT_FALSE(StyleManager::getStylesheet(Value(12)));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].first, 2);
    EXPECT_EQ(log.lines[0].second.substr(0, log.lines[0].second.find('\n')), "Couldn't find stylesheet: nosuchsection");
    EXPECT_EQ(log.lines[1].second.substr(0, log.lines[1].second.find('\n')), "Couldn't find stylesheet: 12");
}

TEST(StyleManager, AMarginOnlyStyleLeavesTheRestToTheWidget) {
    Logged log;
    // The text input's own defaults: background 0xA0A0FF at alpha 1, no margin given = 4.
    ZuvoTextField field(40, 20, Value(Dict::fromObject(nlohmann::json{{"margin", 0}})));
    EXPECT_EQ(field.Text->x(), 0);
    EXPECT_EQ(field.Text->width(), 40);
    EXPECT_EQ(colorAt(field, 20, 10, 40, 20), 0xA0A0FFu);
    ZuvoTextField plain(40, 20, Value(Dict::fromObject(nlohmann::json{{"bgcolor", 0x00FF00}})));
    EXPECT_EQ(plain.Text->x(), 4);
    EXPECT_EQ(colorAt(plain, 20, 10, 40, 20), 0x00FF00u);
}

TEST(ZuvoButton, HoverTakesItsOwnKeyElseThePlainOne) {
    Logged log;
    struct Case {
        nlohmann::json style;
        uint32_t up, over, down;
    } cases[] = {
        {{{"bgcolor", 0x112233}}, 0x112233, 0x112233, 0x112233},
        {{{"bgcolor", 0x112233}, {"hoverbgcolor", 0x445566}}, 0x112233, 0x445566, 0x112233},
        {{{"bgcolor", 0x112233}, {"hoverbgcolor", nullptr}, {"downbgcolor", 0x778899}}, 0x112233, 0x112233, 0x778899},
        {nlohmann::json::object(), 0xA0A0FF, 0xA0A0FF, 0xA0A0FF},
    };
    for (auto& c : cases) {
        ZuvoButton b(40, 20, "", nullptr, Value(Dict::fromObject(c.style)));
        // Drawn, not just computed: the middle of the button in each state.
        EXPECT_EQ(colorAt(b, 20, 10, 40, 20), c.up) << c.style.dump();
        b.pointerOver();
        EXPECT_EQ(colorAt(b, 20, 10, 40, 20), c.over) << c.style.dump();
        b.pointerDown();
        EXPECT_EQ(colorAt(b, 20, 10, 40, 20), c.down) << c.style.dump();
    }
    // The pointer shows the states in turn.
    ZuvoButton b(40, 20);
    EXPECT_TRUE(b.picture(ZuvoButton::State::Up)->visible());
    b.pointerOver();
    EXPECT_TRUE(b.picture(ZuvoButton::State::Over)->visible());
    EXPECT_FALSE(b.picture(ZuvoButton::State::Up)->visible());
    b.pointerDown();
    EXPECT_EQ(b.state(), ZuvoButton::State::Down);
    b.pointerUp();
    EXPECT_EQ(b.state(), ZuvoButton::State::Over);
    b.pointerOut();
    EXPECT_EQ(b.state(), ZuvoButton::State::Up);
}

TEST(ZuvoButton, ALabelSizesAButtonOfNoSize) {
    Logged log;
    ZuvoButton b(0, 0, "Open");
    auto label = std::dynamic_pointer_cast<vec::Group>(b.picture(ZuvoButton::State::Up)->getChildByName("label"));
    ASSERT_TRUE(label);
    auto text = std::dynamic_pointer_cast<vec::TextField>(label->getChildAt(0));
    ASSERT_TRUE(text);
    EXPECT_GT(text->width(), 10);
    EXPECT_DOUBLE_EQ(b.Width, text->width() + 20);
    EXPECT_DOUBLE_EQ(b.Height, text->height() + 8);
    // Image buttons take the picture's size and tint it towards the state's colour.
    auto red = vec::Shape::create();
    red->graphics().beginFill(0xFF0000);
    red->graphics().drawRect(0, 0, 30, 10);
    auto image = ZuvoButton::makeImageButton(red);
    EXPECT_EQ(image->Width, 30);
    EXPECT_EQ(image->Height, 10);
    image->pointerDown(); // down: 0x00000030 moves each channel 0x30/255 of the way to black
    EXPECT_EQ(colorAt(*image, 15, 5, 30, 10), 0xCF0000u);
}
