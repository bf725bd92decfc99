// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/assets/ImageTable.h"

#include "platform/vector/Group.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"

namespace kiwabi {

namespace {

// Answers lookups about the interface textures from two constant tables, one tying members to
// sheet parts and one tying text fields to string keys. A drawing pass loads the file that
// sheetPath names, then hands the drawn sheet to localize, which fills its fields before the
// pixels are made; the members are then cut out by part name. The tables never change after
// start-up, so pointers and references into them stay valid while the program runs.
const std::vector<ImageEntry> ENTRIES = {
    {"Title", 2, "gamelogo"},
    {"ContinueButton", 2, "continuebutton"},
    {"BackButton", 1, "backbutton"},
    {"SettingsButton", 1, "settingsbutton"},
    {"PlayIcon", 2, "playbutton"},
    {"RecordIcon", 2, "micbutton"},
    {"StopIcon", 1, "stopbutton"},
    {"ClearButton", 2, "clearbutton"},
    {"PlusButton", 2, "plusbutton"},
    {"MicButtonsBackground", 2, "micbuttonframe"},
    {"Card", 1, "cardfront"},
    {"CardBack", 1, "cardback"},
    {"Ribbon", 2, "ribbon"},
    {"Dot", 2, "dot"},
    {"NextDot", 2, "next_dot"},
    {"Panel", 1, "panel"},
    {"Star", 1, "star"},
    {"Sparkle", 1, "sparkle"},
    {"Confetti", 1, "confetti"},
    {"SpinnerBG", 2, "SpinnerBG"},
    {"Spinner", 2, "Spinner"},
    {"ToggleOn", 2, "OnToggle"},
    {"ToggleOff", 2, "OffToggle"},
    {"ConfirmDialog", 3, "dialog"},
    {"ConfirmButton", 3, "confirm"},
    {"CancelButton", 3, "cancel"},
    {"RetryButton", 3, "retry"},
    {"DeleteButton", 3, "binbutton"},
    {"Dim", 3, "dim"},
};

// The second column must match the part name in the drawing, not the member name: the texture
// ToggleOn is found here as "OnToggle". Sheet 1 has no rows, so nothing on it is localized.
const std::vector<SheetText> TEXTS = {
    {2, "OnToggle", "Label", "ON"},          {2, "OffToggle", "Label", "OFF"},
    {3, "dialog", "BodyText", "ConfirmDelete"}, {3, "confirm", "ButtonText", "OK"},
    {3, "cancel", "ButtonText", "Cancel"},   {3, "retry", "ButtonText", "TryAgain"},
};

} // namespace

const std::vector<ImageEntry>& ImageTable::entries() { return ENTRIES; }

const ImageEntry* ImageTable::find(std::string_view member) {
    for (const auto& e : ENTRIES)
        if (e.Member == member) return &e;
    return nullptr;
}

std::vector<ImageEntry> ImageTable::onSheet(int sheet) {
    std::vector<ImageEntry> out;
    for (const auto& e : ENTRIES)
        if (e.Sheet == sheet) out.push_back(e);
    return out;
}

const std::vector<SheetText>& ImageTable::texts() { return TEXTS; }

std::vector<SheetText> ImageTable::textsOf(int sheet) {
    std::vector<SheetText> out;
    for (const auto& t : TEXTS)
        if (t.Sheet == sheet) out.push_back(t);
    return out;
}

std::string ImageTable::sheetPath(int sheet) { return drawingPath("page" + std::to_string(sheet)); }

std::string ImageTable::drawingPath(std::string_view name) { return "assets/art/" + std::string(name) + ".svg"; }

BackgroundScale ImageTable::backgroundScale(double backgroundDensityAdjust) {
    const double density = 2 * backgroundDensityAdjust;
    // Written as a negated test so that NaN lands here too, along with zero and negative values,
    // and no division by them happens. An adjustment of 1 gives density 2 and a size of 768 x
    // 1024.
    if (!(density > 0)) return {1, BACKGROUND_WIDTH, BACKGROUND_HEIGHT};
    return {density, BACKGROUND_WIDTH / density, BACKGROUND_HEIGHT / density};
}

int ImageTable::localize(int sheet, platform::vector::Group& drawnSheet,
                         const std::function<std::string(std::string_view key)>& text,
                         const std::function<void(platform::vector::TextField&, const std::string&)>& setText) {
    int set = 0;
    for (const auto& t : TEXTS) {
        if (t.Sheet != sheet) continue;
        auto part = drawnSheet.childAs<platform::vector::Group>(t.Part);
        // A missing part yields a null field, so both failures share the one log line below.
        auto field = part ? part->childAs<platform::vector::TextField>(t.Field) : nullptr;
        if (!field) {
            zuvo::Console::error("Missing text field on sheet: " + std::string(t.Part) + "." + std::string(t.Field));
            continue;
        }
        setText(*field, text(t.StringKey));
        ++set;
    }
    return set;
}

} // namespace kiwabi
