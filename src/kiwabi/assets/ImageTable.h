// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Images registry is made of, as data: which sheet and which named part of it each
// interface texture is cut from, which texts of the sheets are localized before a sheet is
// drawn, and how the background is scaled. Images (beside this) turns it into textures.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::vector {
class Group;
class TextField;
} // namespace platform::vector

namespace kiwabi {

// One interface texture: the Images member, the sheet (1 to 3, the files "page1.svg" to
// "page3.svg") and the sheet's part it is cut from.
struct ImageEntry {
    std::string_view Member;
    int Sheet;
    std::string_view Part;
};

// A text drawn into a sheet: the field `Field` inside the part `Part` shows the localized
// string `StringKey`.
struct SheetText {
    int Sheet;
    std::string_view Part;
    std::string_view Field;
    std::string_view StringKey;
};

// The background's texture: source density and the logical size it then has.
struct BackgroundScale {
    double PixelDensity;
    double Width, Height;
};

class ImageTable {
public:
    static constexpr int SHEETS = 3;
    static constexpr double BACKGROUND_WIDTH = 1536, BACKGROUND_HEIGHT = 2048;

    // Every texture member cut from a sheet, in the order of the registry's table.
    static const std::vector<ImageEntry>& entries();
    // The entry of a member, or nullptr.
    static const ImageEntry* find(std::string_view member);
    // The entries of one sheet.
    static std::vector<ImageEntry> onSheet(int sheet);

    // The localized texts of every sheet, and of one sheet.
    static const std::vector<SheetText>& texts();
    static std::vector<SheetText> textsOf(int sheet);

    // Files relative to the app folder: "assets/art/page2.svg", "assets/art/background.svg",
    // and any other drawing of assets/art by name ("assets/art/TutorialArrow.svg").
    static std::string sheetPath(int sheet);
    static std::string drawingPath(std::string_view name);

    // The background is drawn at density 2 x BackgroundDensityAdjust, so that it is exactly
    // as tall as the screen (and at least as wide): 1536 x 2048 / density logical units.
    static BackgroundScale backgroundScale(double backgroundDensityAdjust);

    // Sets the sheet's localized texts on a drawn sheet: a group whose children are the
    // sheet's parts, each named after its part and holding its text fields by name. `text`
    // gives the string of a key; `setText` puts it in a field (the app shrinks it to fit).
    // Returns the number of fields set; a part or field that is not there is logged.
    static int localize(int sheet, platform::vector::Group& drawnSheet,
                        const std::function<std::string(std::string_view key)>& text,
                        const std::function<void(platform::vector::TextField&, const std::string&)>& setText);

    ImageTable() = delete;
};

} // namespace kiwabi
