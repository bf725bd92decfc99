// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/DefaultStyle.h"

#include <nlohmann/json.hpp>

namespace zuvo {

namespace {
using json = nlohmann::json;

// The three text sections share this base and differ in alignment. Each call returns a separate
// object, so a section can gain keys without changing the others.
json textStyle(const char* align) {
    return {{"font", "Arial"}, {"color", 0xFFFFFF}, {"alpha", 1},
            {"size", 12},      {"align", align},    {"hconstrain", "truncate"}};
}

// The keys of a button's face for one state prefix ("" for up).
void faceKeys(json& s, const std::string& p, unsigned bg, unsigned border, double width, double alpha) {
    // The prefix is joined straight to the key, so "hover" gives "hoverbgcolor".
    // StyleManager::stateValue builds the same spelling, so a new prefix must match what the
    // widgets pass there.
    s[p + "bgcolor"] = bg;
    s[p + "bgalpha"] = 1;
    s[p + "bgimage"] = nullptr;
    s[p + "labeloffsetx"] = 0;
    s[p + "labeloffsety"] = 0;
    // This is the name of a section in the sheet, not a nested style, so the sheet must keep a
    // "buttontext" section.
    s[p + "labelstyle"] = "buttontext";
    s[p + "textoffsetx"] = 0;
    s[p + "textoffsety"] = 0;
    s[p + "iconpadding"] = 4;
    s[p + "iconalpha"] = 1;
    s[p + "bordercolor"] = border;
    s[p + "borderwidth"] = width;
    s[p + "borderalpha"] = alpha;
}

// Writes the up, hover and down faces into one flat object. The up face has no prefix, so it also
// serves as the fallback for a state that lacks a key.
json buttonStyle(bool paddings) {
    json s = json::object();
    faceKeys(s, "", 0xA0A0FF, 0xFFFFFF, 2, 1);
    faceKeys(s, "hover", 0xC0C0FF, 0xFFFF00, 4, 0.5);
    faceKeys(s, "down", 0x7070FF, 0xFFFFFF, 2, 1);
    if (paddings) {
        s["paddinghorizontal"] = 10;
        s["paddingvertical"] = 4;
    }
    return s;
}

// One part of a scroll bar (an arrow or a thumb): a small button face.
json barPart(const char* sizeKey) {
    // The state keys are spelled out here because a part needs only background and border, not the
    // label and icon keys faceKeys would add.
    json s = {{"bgcolor", 0xA0A0FF},      {"bgalpha", 1},
              {"bgimage", nullptr},       {"bordercolor", 0xFFFFFF},
              {"borderwidth", 2},         {"borderalpha", 1},
              {"hoverbgcolor", 0xC0C0FF}, {"hoverbordercolor", 0xFFFF00},
              {"hoverborderwidth", 4},    {"hoverborderalpha", 0.5},
              {"downbgcolor", 0x7070FF},  {"downbordercolor", 0xFFFFFF},
              {"downborderwidth", 2},     {"downborderalpha", 1}};
    s[sizeKey] = 16;
    return s;
}

// The text style is passed as a section name, and only the background's opacity and that name vary
// between the boxes.
json boxStyle(double bgalpha, const char* textstyle) {
    return {{"bgcolor", 0xA0A0FF},    {"bgalpha", bgalpha},      {"bgimage", nullptr}, {"bgimagealpha", 1},
            {"textstyle", textstyle}, {"bordercolor", 0xFFFFFF}, {"borderwidth", 2},   {"borderalpha", 1}};
}

// Used for both the list and the popup. Each gets its own copy, so the popup's extra button style
// never shows up in the list.
json listStyle() {
    return {{"bgcolor", 0xA0A0FF},     {"bgalpha", 1},         {"bgimage", nullptr},      {"bgimagealpha", 1},
            {"textstyle", "text"},     {"textoffsetx", 0},     {"textoffsety", 0},        {"iconpadding", 4},
            {"iconalpha", 1},          {"rowheight", 20},      {"bordercolor", 0xFFFFFF}, {"borderwidth", 2},
            {"borderalpha", 1},        {"divcolor", 0xFFFFFF}, {"divwidth", 1},           {"divalpha", 1},
            {"selectcolor", 0xFFFF00}, {"selectalpha", 0.6}};
}
} // namespace

Dict::Ptr DefaultStyle::getDefaultStyle() {
    json sheet = json::object();
    sheet["text"] = textStyle("left");
    sheet["buttontext"] = textStyle("center");
    sheet["bodytext"] = textStyle("left");
    // Changes only the body text's copy; "text" stays without the key.
    sheet["bodytext"]["multiline"] = true;
    sheet["panel"] = {{"bgcolor", 0xB0B0B0},     {"bgalpha", 1},     {"bgimage", nullptr},
                      {"bordercolor", 0xFFFFFF}, {"borderwidth", 2}, {"borderalpha", 1}};
    sheet["button"] = buttonStyle(true);
    sheet["imagebutton"] = {{"isimagebutton", true}, {"hovercolortform", 0xFFFFFF30u}, {"downcolortform", 0x00000030u}};
    json bar = {{"bgcolor", 0x5050FF}, {"bgalpha", 1}, {"bgimage", nullptr}, {"width", 16}};
    // The parts are nested in the bar's section and set their own colours, so they don't take the
    // bar's 0x5050FF by inheritance.
    for (const char* part : {"uparrow", "downarrow", "vthumb"}) bar[part] = barPart("height");
    for (const char* part : {"leftarrow", "rightarrow", "hthumb"}) bar[part] = barPart("width");
    // Assignment copies the object, so the parts have to be in place before this line.
    sheet["scrollbar"] = bar;
    sheet["log"] = boxStyle(0.5, "bodytext");
    sheet["textfield"] = boxStyle(0.5, "text");

    // Sections for widgets outside the console's set.
    sheet["hovertext"] = {{"font", "Arial"}, {"color", 0x000000}, {"alpha", 1}, {"size", 10}, {"align", "left"}};
    sheet["hoverpanel"] = {{"bgcolor", 0xFFFF99},     {"bgalpha", 1},     {"bgimage", nullptr},
                           {"bordercolor", 0x888888}, {"borderwidth", 1}, {"borderalpha", 1}};
    json toggle = buttonStyle(false);
    // stateValue falls back from "toggledhover" directly to the plain key, not to "toggled". Each
    // toggled state therefore needs its full set of keys, or it would show the untoggled face.
    faceKeys(toggle, "toggled", 0x7070FF, 0xFFFFFF, 2, 1);
    faceKeys(toggle, "toggledhover", 0x8080FF, 0xFFFF00, 4, 0.5);
    // The colours swap while pressed: a toggled button goes from 0x7070FF to 0xA0A0FF, an
    // untoggled one the other way.
    faceKeys(toggle, "toggleddown", 0xA0A0FF, 0xFFFFFF, 2, 1);
    sheet["toggle"] = toggle;
    sheet["imagetoggle"] = {
        {"isimagebutton", true},     {"hovercolortform", 0xFFFFFF30u},        {"downcolortform", 0x30},
        {"toggledcolortform", 0x60}, {"toggledhovercolortform", 0x66666630u}, {"toggleddowncolortform", 0x90}};
    json alert = boxStyle(1, "bodytext");
    alert["buttonstyle"] = "button";
    alert["buttonwidth"] = 0;
    alert["buttonheight"] = 0;
    sheet["alert"] = alert;
    sheet["list"] = listStyle();
    sheet["scrollpane"] = {{"scrollbarstyle", "scrollbar"}};
    json popup = listStyle();
    json popupButton = buttonStyle(true);
    // Removes "labelstyle", "hoverlabelstyle" and "downlabelstyle", which the textstyle keys below
    // replace. The std::string is needed because two C strings can't be added.
    for (const char* p : {"", "hover", "down"}) popupButton.erase(std::string(p) + "labelstyle");
    // Without its own key, the nested button would inherit "text" from the popup's list style.
    popupButton["textstyle"] = "buttontext";
    popupButton["hovertextstyle"] = "buttontext";
    popupButton["downtextstyle"] = "buttontext";
    // A nested style here, where the alert names a section instead.
    popup["buttonstyle"] = popupButton;
    sheet["popup"] = popup;
    return Dict::fromObject(sheet);
}

} // namespace zuvo
