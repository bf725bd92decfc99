// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built-in pictures. The interface textures are cut from three atlas pages made from
// the sheets "page1" to "page3" (each named part of a sheet a texture of that name); the
// sheets' texts are set from the strings table every time a page is drawn, so they follow
// the user's language, also after a context loss. The background is a texture of its own,
// drawn at density 2 x BackgroundDensityAdjust: exactly as tall as the screen. Item
// drawings are listed by ItemPictureTable; BuiltinCollections maps the built-in items to them.
//
// Which sheet and part each member comes from is ImageTable's table.
#include <array>
#include <memory>
#include <string_view>

#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/ItemPictureTable.h"

namespace glim {
class GlimTexture;
class GlimTexturePage;
} // namespace glim
namespace platform::vector {
class Group;
class SvgSheet;
} // namespace platform::vector

namespace kiwabi {

class Images {
public:
    using TexturePtr = std::shared_ptr<glim::GlimTexture>;

    static inline TexturePtr Background;
    static inline TexturePtr Title, ContinueButton, BackButton, SettingsButton, PlayIcon, RecordIcon, StopIcon,
        ClearButton, PlusButton, MicButtonsBackground, Card, CardBack, Ribbon, Dot, NextDot, Panel, Star, Sparkle,
        Confetti, SpinnerBG, Spinner, ToggleOn, ToggleOff, ConfirmDialog, ConfirmButton, CancelButton, RetryButton,
        DeleteButton, Dim;
    static inline BuiltinCollectionMap BuiltinCollections;

    // The three atlas pages (index 0 is "page1"); they live as long as the app.
    static inline std::array<std::shared_ptr<glim::GlimTexturePage>, ImageTable::SHEETS> Pages;
    // The title's own page, as small as its pixels: the main menu needs nothing else of its
    // sheet, whose page is then made only when a screen shows one of its other parts.
    static inline std::shared_ptr<glim::GlimTexturePage> TitlePage;

    // Needs the strings, the pixel density and BackgroundDensityAdjust. A sheet that cannot
    // be read, or a part missing from it, is logged and its members stay empty.
    static void init();
    // The same with the background's density adjustment given (init passes the shell's).
    static void init(double backgroundDensityAdjust);
    // Every page, sheet and picture let go.
    static void reset();

    // The member of that name (as in ImageTable), or null.
    static TexturePtr byName(std::string_view member);

    // Sheet n (1 to 3) drawn afresh, its texts set from the strings table: a group whose
    // children are the sheet's parts, each at its registration point. Null when the sheet
    // could not be read.
    static std::shared_ptr<platform::vector::Group> drawSheet(int sheet);
    // Whether sheet n's parsed document is held: from init until its page is first drawn; it
    // is read from its file again whenever the page is drawn after that.
    static bool holdsSheet(int sheet) { return sheet >= 1 && sheet <= ImageTable::SHEETS && Sheets[sheet - 1]; }

    Images() = delete;

private:
    // Parsed sheets, kept only until their pages are first drawn.
    static inline std::array<std::shared_ptr<platform::vector::SvgSheet>, ImageTable::SHEETS> Sheets;
};

} // namespace kiwabi
